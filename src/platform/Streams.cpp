// C streams that the library reads.
#include "platform/Platform.h"

namespace orvane::platform {

std::FILE *openBinary(const std::string &path, const char *mode) {
    if (path.empty() || mode == nullptr) return nullptr;
    return std::fopen(path.c_str(), mode);
}

}  // namespace orvane::platform
