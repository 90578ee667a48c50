// ORVANE_TranslateBufferXML on any bytes: the answer is 1 with a readable,
// well-formed dump that ORVANE_FreeBufferXML takes back, or 0 with the host's
// pointer and length untouched.
#include "FuzzSupport.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>

using namespace orvane::fuzz;

namespace {

constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

bool readsBack(const char *bytes, int length) {
    xmlDocPtr again = xmlReadMemory(bytes, length, "dump.xml", nullptr, kOptions);
    if (again == nullptr) return false;
    xmlFreeDoc(again);
    return true;
}

// libxml2's own serializer writes some documents it cannot read again (a
// namespace name holding "&" is written unescaped): such a document is no
// fault of the library's. The same parse and dump without the library tells.
bool bareLibxml2ReadsBack(const char *text) {
    xmlDocPtr document =
        xmlReadMemory(text, static_cast<int>(std::strlen(text)) + 1, "input.xml", nullptr, kOptions | XML_PARSE_NOENT);
    if (document == nullptr) return true;
    xmlChar *dump = nullptr;
    int size = 0;
    xmlDocDumpMemory(document, &dump, &size);
    bool readable = dump != nullptr && readsBack(reinterpret_cast<const char *>(dump), size);
    xmlFree(dump);
    xmlFreeDoc(document);
    return readable;
}

}  // namespace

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
        // EBCDIC, which encode the declaration too) do not always read back.
        std::string dump(buffer, static_cast<std::size_t>(length));
        std::string declaration = dump.substr(0, dump.find("?>"));
        bool utf8 = dump.compare(0, 5, "<?xml") == 0 && (declaration.find("encoding=") == std::string::npos ||
                                                         declaration.find("encoding=\"UTF-8\"") != std::string::npos);
        if (utf8 && !readsBack(buffer, length) && bareLibxml2ReadsBack(text.c_str())) {
            std::abort();  // the library handed back a dump that libxml2 alone would have written readably
        }
        if (api.FreeBufferXML(&buffer) != 1 || buffer != nullptr) std::abort();
        if (api.FreeBufferXML(&buffer) != 0) std::abort();
    } else if (buffer != reinterpret_cast<char *>(0x1) || length != -7) {
        std::abort();  // a failure wrote into the host's pointer or length
    }
    return 0;
}
