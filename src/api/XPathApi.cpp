// The XPath exports: one-shot reads that name the file, and reads of the one
// held-open file (g_pXPathFile), plainly parsed or decrypted with the host's key.
#include <orvane/Orvane_lib.h>

#include "api/ExportGuard.h"
#include "frame/Trace.h"
#include "operations/Decrypt.h"
#include "xpath/XPathDocument.h"

#include <memory>

namespace {

// A failed opening (or none) leaves no file held.
int keepHeldFileIf(bool i_bOpened) {
    if (!i_bOpened && g_pXPathFile != nullptr) {
        delete g_pXPathFile;
        g_pXPathFile = nullptr;
    }
    return i_bOpened ? 1 : 0;
}

}  // namespace

ORVANE_API int ORVANE_XPath_GetInt(const char *i_szFichier, const char *i_szXPath, int *o_pValeur) {
    return orvane::guardExport("ORVANE_XPath_GetInt", 0, [&] {
        trace("--- ORVANE_XPath_GetInt ---\n");
        if (i_szFichier == nullptr) return 0;
        XPathDocument file;
        file.open(i_szFichier);
        return ORVANE_XPath_GetIntGen(&file, i_szXPath, o_pValeur);
    });
}

ORVANE_API int ORVANE_XPath_GetStrings(const char *i_szFichier, const char *i_szXPath, const char *i_szSeparateur,
                                       char *o_szValeur, int *io_pTaille) {
    return orvane::guardExport("ORVANE_XPath_GetStrings", 0, [&] {
        trace("--- ORVANE_XPath_GetStrings ---\n");
        if (i_szFichier == nullptr) return 0;
        XPathDocument file;
        file.open(i_szFichier);
        return ORVANE_XPath_GetStringGenEx(&file, i_szXPath, i_szSeparateur, o_szValeur, io_pTaille);
    });
}

ORVANE_API int ORVANE_XPath_GetString(const char *i_szFichier, const char *i_szXPath, char *o_szValeur, int i_iTaille) {
    return orvane::guardExport("ORVANE_XPath_GetString", 0, [&] {
        trace("--- ORVANE_XPath_GetString ---\n");
        if (i_szFichier == nullptr) return 0;
        XPathDocument file;
        file.open(i_szFichier);
        return ORVANE_XPath_GetStringGen(&file, i_szXPath, o_szValeur, i_iTaille, 1);
    });
}

ORVANE_API int ORVANE_XPath_Open(const char *i_szFichier) {
    return orvane::guardExport("ORVANE_XPath_Open", 0, [&] {
        trace("--- ORVANE_XPath_Open ---\n");
        bool opened = false;
        if (i_szFichier != nullptr) {
            if (g_pXPathFile == nullptr) g_pXPathFile = new XPathDocument;
            opened = g_pXPathFile->open(i_szFichier);
        }
        return keepHeldFileIf(opened);
    });
}

ORVANE_API int ORVANE_XPath_OpenEx(const char *i_szFichier, const unsigned char *i_pCle, int i_iTailleCle) {
    return orvane::guardExport("ORVANE_XPath_OpenEx", 0, [&] {
        trace("--- ORVANE_XPath_OpenEx ---\n");
        bool opened = false;
        if (i_szFichier != nullptr) {
            if (g_pXPathFile == nullptr) g_pXPathFile = new XPathDocument;
            // Decryption belongs to the one-call operations, above the XPath document.
            opened = g_pXPathFile->open(i_szFichier, i_pCle, i_iTailleCle, orvane::operations::decrypt);
        }
        return keepHeldFileIf(opened);
    });
}

ORVANE_API int ORVANE_XPath_GetIntEx(const char *i_szXPath, int *o_pValeur) {
    return orvane::guardExport("ORVANE_XPath_GetIntEx", 0, [&] {
        trace("--- ORVANE_XPath_GetIntEx ---\n");
        if (g_pXPathFile == nullptr) {
            trace("ORVANE_XPath_GetIntEx : File must be open !\n");
            return 0;
        }
        return ORVANE_XPath_GetIntGen(g_pXPathFile, i_szXPath, o_pValeur);
    });
}

ORVANE_API int ORVANE_XPath_GetStringEx(const char *i_szXPath, char *o_szValeur, int i_iTaille, int i_bTraduction) {
    return orvane::guardExport("ORVANE_XPath_GetStringEx", 0, [&] {
        trace("--- ORVANE_XPath_GetStringEx Begin ---\n");
        int result = 0;
        if (g_pXPathFile == nullptr) trace("ORVANE_XPath_GetStringEx : File must be open !\n");
        else result = ORVANE_XPath_GetStringGen(g_pXPathFile, i_szXPath, o_szValeur, i_iTaille, i_bTraduction);
        trace("ORVANE_XPath_GetStringEx End\n");
        return result;
    });
}

ORVANE_API void ORVANE_XPath_Close(void) {
    orvane::guardExport("ORVANE_XPath_Close", 0, [] {
        delete g_pXPathFile;
        g_pXPathFile = nullptr;
        return 0;
    });
}
