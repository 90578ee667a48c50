// Start and stop: the companions' functions, libxml2 and xmlsec.
#include "api/ExportGuard.h"
#include "frame/Trace.h"
#include "translation/Translator.h"
#include "xml/Libraries.h"

#include <orvane/Orvane_lib.h>

extern "C" ORVANE_API int ORVANE_Init(void) {
    return orvane::guardExport("ORVANE_Init", 0, [] {
        trace("--- ORVANE_Init ---\n");
        int result = 1;
        // A missing companion does not stop the XML libraries from starting.
        if (!Translator::getInstance().loadFunctions()) {
            trace(" ERROR LX32 initialization\n");
            result = 0;
        }
        if (!startXmlLibraries()) return 0;
        return result;
    });
}

extern "C" ORVANE_API int ORVANE_InitEx(void) {
    return orvane::guardExport("ORVANE_InitEx", 0, [] {
        trace("--- ORVANE_InitEx ---\n");
        if (Translator::getInstance().loadFunctions()) return 1;
        trace(" ERROR LX32 initialization\n");
        return 0;
    });
}

extern "C" ORVANE_API int ORVANE_Close(void) {
    return orvane::guardExport("ORVANE_Close", 1, [] {
        trace("--- ORVANE_Close ---\n");
        // The companions stay loaded until the library itself is unloaded.
        stopXmlLibraries();
        return 1;
    });
}
