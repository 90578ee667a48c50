// ORVANE_ProjectBufferXML and ORVANE_ProjectNotTranslatedBufferXML on any
// bytes, through the fuzz templates. The first byte picks the template and
// the export; the rest is the XML text. reading.xsl reads the documents the
// text names and writes a file when it holds a <write>: that file must never
// appear.
#include "FuzzSupport.h"

#include <cstdlib>
#include <sys/stat.h>

using namespace orvane::fuzz;

namespace {
const char *const kStylesheets[] = {"identity.xsl", "html.xsl", "text.xsl", "reading.xsl"};
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Exports &api = library();
    Reader in(data, size);
    std::uint8_t choice = in.byte();
    std::string xsl = installDir() + "/Modeles/" + kStylesheets[choice % 4];
    std::string text = in.rest();
    char *buffer = reinterpret_cast<char *>(0x1);
    int length = -7;
    int answer = (choice & 0x80) ? api.ProjectNotTranslatedBufferXML(text.c_str(), xsl.c_str(), &buffer, &length)
                                 : api.ProjectBufferXML(text.c_str(), xsl.c_str(), &buffer, &length);
    if (answer == 1) {
        if (buffer == nullptr || length < 0) std::abort();
        volatile unsigned sum = 0;
        for (int i = 0; i < length; ++i) sum = sum + static_cast<unsigned char>(buffer[i]);
        if (api.FreeBufferXML(&buffer) != 1 || buffer != nullptr) std::abort();
    } else if (buffer != reinterpret_cast<char *>(0x1) || length != -7) {
        std::abort();
    }
    struct stat written {};
    if (stat((installDir() + "/Modeles/written.txt").c_str(), &written) == 0) std::abort();
    return 0;
}
