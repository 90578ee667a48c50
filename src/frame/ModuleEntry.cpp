// Process attach and detach of the shared object.
#include "frame/Paths.h"
#include "frame/Trace.h"
#include "frame/WorkFolder.h"
#include "platform/Platform.h"

// Referenced by the link of the shared object so that this file is kept.
extern "C" void orvane_module_entry_anchor() {}

namespace {

__attribute__((constructor)) void onProcessAttach() { setModuleDirectory(orvane::platform::moduleFileName()); }

// The run folder goes with the process, and the translated copies of the
// host's data with it.
__attribute__((destructor)) void onProcessDetach() {
    removeRunDirectories();
    trace("--- DLL_PROCESS_DETACH XML 32 bits ---\n\n");
}

}  // namespace
