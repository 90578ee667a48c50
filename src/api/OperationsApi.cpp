// Exports of the one-call document operations: projection to a file or a
// memory buffer, translation of a buffer, and decrypt-and-project.
#include <orvane/Orvane_lib.h>

#include "api/ExportGuard.h"
#include "frame/Trace.h"
#include "operations/ProjectionToBuffer.h"
#include "operations/ProjectionToFile.h"

namespace {

// Common body of the four decrypt exports, which differ only in their name, output mode and
// translation flag. The name goes to the guard for its failure lines, while the entry line is a
// ready-made text, so neither the key nor a path is traced here.
int decryptAndProject(const char *i_szExport, const char *i_szEntryLine, const char *i_szInput, const char *i_szXsl,
                      const unsigned char *i_pKey, int i_iKeySize, const char *i_szOutput, int i_iOutputMode,
                      bool i_bTranslate) {
    // The lambda may capture by reference because guardExport runs it before returning. The 0 is
    // the answer when the body throws, so a host can't tell that from an ordinary failure without
    // the trace.
    return orvane::guardExport(i_szExport, 0, [&] {
        trace(i_szEntryLine);
        // The full qualification matters: the bare name would find this nine-parameter helper
        // instead of the operation.
        return orvane::operations::decryptAndProject(i_szInput, i_szXsl, i_pKey, i_iKeySize, i_szOutput, i_iOutputMode,
                                                     i_bTranslate)
                   ? 1
                   : 0;
    });
}

}  // namespace

extern "C" {

ORVANE_API int ORVANE_ProjectXML(const char *i_szFichierEntree, const char *i_szFichierXsl,
                                 const char *i_szFichierSortie, int i_iModeSortie, const char **i_pParametres,
                                 unsigned char i_bTraduction) {
    // The lock is taken before the entry line is traced, so the trace shows calls in the order
    // they run.
    return orvane::guardExport("ORVANE_ProjectXML", 0, [&] {
        trace("--- ORVANE_ProjectXML ---\n");
        // Translation is on for exactly 1; a flag of 2, for instance, counts as off.
        return orvane::operations::projectFile(i_szFichierEntree, i_szFichierXsl, i_szFichierSortie, i_iModeSortie,
                                               i_pParametres, i_bTraduction == 1)
                   ? 1
                   : 0;
    });
}

ORVANE_API int ORVANE_ProjectBufferXML(const char *i_szBufferXml, const char *i_szFichierXsl, char **o_pBuffer,
                                       int *o_pTailleBuffer) {
    return orvane::guardExport("ORVANE_ProjectBufferXML", 0, [&] {
        trace("--- ORVANE_ProjectBufferXML ---\n");
        // Checked before any work, since a finished buffer could not be handed over without both
        // addresses and nobody would free it.
        if (o_pBuffer == nullptr || o_pTailleBuffer == nullptr) return 0;
        // The last argument turns translation on; it is the one difference from
        // ORVANE_ProjectNotTranslatedBufferXML.
        return orvane::operations::projectBuffer(i_szBufferXml, i_szFichierXsl, o_pBuffer, o_pTailleBuffer, true) ? 1
                                                                                                                  : 0;
    });
}

ORVANE_API int ORVANE_ProjectNotTranslatedBufferXML(const char *i_szBufferXml, const char *i_szFichierXsl,
                                                    char **o_pBuffer, int *o_pTailleBuffer) {
    return orvane::guardExport("ORVANE_ProjectNotTranslatedBufferXML", 0, [&] {
        trace("--- ORVANE_ProjectNotTranslatedBufferXML ---\n");
        if (o_pBuffer == nullptr || o_pTailleBuffer == nullptr) return 0;
        return orvane::operations::projectBuffer(i_szBufferXml, i_szFichierXsl, o_pBuffer, o_pTailleBuffer, false) ? 1
                                                                                                                   : 0;
    });
}

ORVANE_API int ORVANE_TranslateBufferXML(const char *i_szBufferXml, char **o_pBuffer, int *o_pTailleBuffer) {
    return orvane::guardExport("ORVANE_TranslateBufferXML", 0, [&] {
        trace("--- ORVANE_TranslateBufferXML ---\n");
        if (o_pBuffer == nullptr || o_pTailleBuffer == nullptr) return 0;
        // No stylesheet takes part here, so the result is the translated document itself.
        return orvane::operations::translateBuffer(i_szBufferXml, o_pBuffer, o_pTailleBuffer) ? 1 : 0;
    });
}

ORVANE_API int ORVANE_FreeBufferXML(char **io_pBuffer) {
    return orvane::guardExport("ORVANE_FreeBufferXML", 0, [&] {
        trace("--- ORVANE_FreeBufferXML ---\n");
        // Takes the address of the host's pointer, not the pointer, so that it can be reset to
        // null after the release.
        return orvane::operations::freeBuffer(io_pBuffer) ? 1 : 0;
    });
}

ORVANE_API int ORVANE_DecryptTranslateProjectXML(const char *i_szFichierEntree, const char *i_szFichierXsl,
                                                 const unsigned char *i_pCle, int i_iTailleCle,
                                                 const char *i_szFichierSortie) {
    // Fixed choices: mode 1, the HTML serializer, with translation on. The Ex form called with
    // mode 1 does the same work under another trace name.
    return decryptAndProject("ORVANE_DecryptTranslateProjectXML", "--- ORVANE_DecryptTranslateProjectXML ---\n",
                             i_szFichierEntree, i_szFichierXsl, i_pCle, i_iTailleCle, i_szFichierSortie, 1, true);
}

ORVANE_API int ORVANE_DecryptTranslateProjectXMLEx(const char *i_szFichierEntree, const char *i_szFichierXsl,
                                                   const unsigned char *i_pCle, int i_iTailleCle,
                                                   const char *i_szFichierSortie, int i_iModeSortie) {
    return decryptAndProject("ORVANE_DecryptTranslateProjectXMLEx", "--- ORVANE_DecryptTranslateProjectXMLEx ---\n",
                             i_szFichierEntree, i_szFichierXsl, i_pCle, i_iTailleCle, i_szFichierSortie, i_iModeSortie,
                             true);
}

ORVANE_API int ORVANE_DecryptProjectXML(const char *i_szFichierEntree, const char *i_szFichierXsl,
                                        const unsigned char *i_pCle, int i_iTailleCle, const char *i_szFichierSortie) {
    // Translation is on here although the name does not say so, and mode 0 leaves the output
    // settings to the stylesheet.
    return decryptAndProject("ORVANE_DecryptProjectXML", "--- ORVANE_DecryptProjectXML ---\n", i_szFichierEntree,
                             i_szFichierXsl, i_pCle, i_iTailleCle, i_szFichierSortie, 0, true);
}

ORVANE_API int ORVANE_DecryptProjectXMLEx(const char *i_szFichierEntree, const char *i_szFichierXsl,
                                          const unsigned char *i_pCle, int i_iTailleCle, const char *i_szFichierSortie,
                                          int i_iModeSortie) {
    // Translation is off, so this is not ORVANE_DecryptProjectXML with a mode added: passing mode
    // 0 here gives untranslated output, where that export translates.
    return decryptAndProject("ORVANE_DecryptProjectXMLEx", "--- ORVANE_DecryptProjectXMLEx ---\n", i_szFichierEntree,
                             i_szFichierXsl, i_pCle, i_iTailleCle, i_szFichierSortie, i_iModeSortie, false);
}

}  // extern "C"
