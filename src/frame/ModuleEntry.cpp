// Process attach and detach of the shared object.
#include "frame/Paths.h"
#include "frame/Trace.h"
#include "platform/Platform.h"

// Referenced by the link of the shared object so that this file is kept.
extern "C" void orvane_module_entry_anchor() {}

namespace {

__attribute__((constructor)) void onProcessAttach() { setModuleDirectory(orvane::platform::moduleFileName()); }

__attribute__((destructor)) void onProcessDetach() { trace("--- DLL_PROCESS_DETACH XML 32 bits ---\n\n"); }

}  // namespace
