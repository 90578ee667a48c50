// The XPath exports: one-shot reads that name the file, and reads of the one
// held-open file, plainly parsed or decrypted with the host's key.
#include <orvane/Orvane_lib.h>

#include "api/ExportGuard.h"
#include "api/XPathAnswers.h"
#include "frame/Trace.h"
#include "operations/Decrypt.h"
#include "xpath/XPathDocument.h"

#include <memory>

namespace {

using orvane::api::answerInt;
using orvane::api::answerJoinedStrings;
using orvane::api::answerString;

// The held-open file of the Ex exports; empty when none is held. Only
// ORVANE_XPath_Close or a failed opening ends it while the library is
// loaded: it outlives ORVANE_Close, and goes with the library (before
// libxml2, which the library's unloading leaves after it).
std::unique_ptr<XPathDocument> &heldFile() {
    static std::unique_ptr<XPathDocument> s_held;
    return s_held;
}

// The held file, made on the first opening and reused by the next ones.
XPathDocument &fileToOpen() {
    std::unique_ptr<XPathDocument> &held = heldFile();
    if (held == nullptr) held = std::make_unique<XPathDocument>();
    return *held;
}

// A failed opening (or none) leaves no file held.
int keepHeldFileIf(bool i_bOpened) {
    if (!i_bOpened) heldFile().reset();
    return i_bOpened ? 1 : 0;
}

}  // namespace

ORVANE_API int ORVANE_XPath_GetInt(const char *i_szFichier, const char *i_szXPath, int *o_pValeur) {
    return orvane::guardExport("ORVANE_XPath_GetInt", 0, [&] {
        trace("--- ORVANE_XPath_GetInt ---\n");
        if (i_szFichier == nullptr) return 0;
        XPathDocument file;
        file.open(i_szFichier);
        return answerInt(&file, i_szXPath, o_pValeur);
    });
}

ORVANE_API int ORVANE_XPath_GetStrings(const char *i_szFichier, const char *i_szXPath, const char *i_szSeparateur,
                                       char *o_szValeur, int *io_pTaille) {
    return orvane::guardExport("ORVANE_XPath_GetStrings", 0, [&] {
        trace("--- ORVANE_XPath_GetStrings ---\n");
        if (i_szFichier == nullptr) return 0;
        XPathDocument file;
        file.open(i_szFichier);
        return answerJoinedStrings(&file, i_szXPath, i_szSeparateur, o_szValeur, io_pTaille);
    });
}

ORVANE_API int ORVANE_XPath_GetString(const char *i_szFichier, const char *i_szXPath, char *o_szValeur, int i_iTaille) {
    return orvane::guardExport("ORVANE_XPath_GetString", 0, [&] {
        trace("--- ORVANE_XPath_GetString ---\n");
        if (i_szFichier == nullptr) return 0;
        XPathDocument file;
        file.open(i_szFichier);
        return answerString(&file, i_szXPath, o_szValeur, i_iTaille, true);
    });
}

ORVANE_API int ORVANE_XPath_Open(const char *i_szFichier) {
    return orvane::guardExport("ORVANE_XPath_Open", 0, [&] {
        trace("--- ORVANE_XPath_Open ---\n");
        return keepHeldFileIf(i_szFichier != nullptr && fileToOpen().open(i_szFichier));
    });
}

ORVANE_API int ORVANE_XPath_OpenEx(const char *i_szFichier, const unsigned char *i_pCle, int i_iTailleCle) {
    return orvane::guardExport("ORVANE_XPath_OpenEx", 0, [&] {
        trace("--- ORVANE_XPath_OpenEx ---\n");
        // Decryption belongs to the one-call operations, above the XPath document.
        return keepHeldFileIf(i_szFichier != nullptr &&
                              fileToOpen().open(i_szFichier, i_pCle, i_iTailleCle, orvane::operations::decrypt));
    });
}

ORVANE_API int ORVANE_XPath_GetIntEx(const char *i_szXPath, int *o_pValeur) {
    return orvane::guardExport("ORVANE_XPath_GetIntEx", 0, [&] {
        trace("--- ORVANE_XPath_GetIntEx ---\n");
        if (heldFile() == nullptr) {
            trace("ORVANE_XPath_GetIntEx : File must be open !\n");
            return 0;
        }
        return answerInt(heldFile().get(), i_szXPath, o_pValeur);
    });
}

ORVANE_API int ORVANE_XPath_GetStringEx(const char *i_szXPath, char *o_szValeur, int i_iTaille, int i_bTraduction) {
    return orvane::guardExport("ORVANE_XPath_GetStringEx", 0, [&] {
        trace("--- ORVANE_XPath_GetStringEx Begin ---\n");
        int result = 0;
        if (heldFile() == nullptr) trace("ORVANE_XPath_GetStringEx : File must be open !\n");
        else result = answerString(heldFile().get(), i_szXPath, o_szValeur, i_iTaille, i_bTraduction != 0);
        trace("ORVANE_XPath_GetStringEx End\n");
        return result;
    });
}

ORVANE_API void ORVANE_XPath_Close(void) {
    orvane::guardExport("ORVANE_XPath_Close", 0, [] {
        heldFile().reset();
        return 0;
    });
}
