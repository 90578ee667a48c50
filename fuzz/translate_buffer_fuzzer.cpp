// ORVANE_TranslateBufferXML on any bytes: the answer is 1 with a readable,
// well-formed dump that ORVANE_FreeBufferXML takes back, or 0 with the host's
// pointer and length untouched.
#include "FuzzSupport.h"

#include <libxml/parser.h>

#include <cstdlib>

using namespace orvane::fuzz;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Exports &api = library();
    std::string text(reinterpret_cast<const char *>(data), size);  // the library reads up to the first NUL
    char *buffer = reinterpret_cast<char *>(0x1);
    int length = -7;
    if (api.TranslateBufferXML(text.c_str(), &buffer, &length) == 1) {
        if (buffer == nullptr || length < 0) std::abort();
        // The dump keeps the document's declared encoding; the round trip
        // is checked for UTF-8 dumps, as iconv's rarer encodings (UTF-7,
        // EBCDIC, which even encode the declaration) do not always read back what they wrote.
        std::string dump(buffer, static_cast<std::size_t>(length));
        std::string declaration = dump.substr(0, dump.find("?>"));
        bool utf8 = dump.compare(0, 5, "<?xml") == 0 && (declaration.find("encoding=") == std::string::npos ||
                                                         declaration.find("encoding=\"UTF-8\"") != std::string::npos);
        if (utf8) {
            xmlDocPtr again = xmlReadMemory(buffer, length, "dump.xml", nullptr,
                                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            if (again == nullptr) std::abort();  // the library handed back a dump it cannot read itself
            xmlFreeDoc(again);
        }
        if (api.FreeBufferXML(&buffer) != 1 || buffer != nullptr) std::abort();
        if (api.FreeBufferXML(&buffer) != 0) std::abort();
    } else if (buffer != reinterpret_cast<char *>(0x1) || length != -7) {
        std::abort();  // a failure wrote into the host's pointer or length
    }
    return 0;
}
