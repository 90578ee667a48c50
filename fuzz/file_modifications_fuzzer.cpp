// ORVANE_FileModificationsEx with records and a document from the fuzz data.
// Layout: one byte of flags (bit 0 conversion, bit 1 in place, bits 4-6 the
// number of records), then per record a byte of path length (up to 128: a
// full field has no NUL), the path, two bytes of value length (up to 1024),
// the value, the kind byte and the create byte; the rest is the document.
// Whatever the answer, the input survives: untouched when an output path was
// given or the call failed, a well-formed replacement when it succeeded. A
// copy rewritten with a record that matches nothing comes out the same,
// unless a text record gave an element an empty value: that element keeps
// a full end tag, which a rewrite with nothing to change writes as "<a/>".
#include "FuzzSupport.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace orvane::fuzz;

namespace {

bool wellFormed(const std::string &path) {
    xmlDocPtr document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document == nullptr) return false;
    xmlFreeDoc(document);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Exports &api = library();
    Reader in(data, size);
    std::uint8_t flags = in.byte();
    std::size_t count = (flags >> 4) & 0x7;
    std::vector<T_Modification> records(count == 0 ? 1 : count);
    for (std::size_t i = 0; i < count; ++i) {
        T_Modification &record = records[i];
        std::memset(&record, 0, sizeof record);
        std::size_t pathLength = in.byte();
        if (pathLength > sizeof record.szPath) pathLength = sizeof record.szPath;
        std::string path = in.bytes(pathLength);
        std::memcpy(record.szPath, path.data(), path.size());
        std::size_t valueLength = in.word() % (sizeof record.szValue + 1);
        std::string value = in.bytes(valueLength);
        std::memcpy(record.szValue, value.data(), value.size());
        record.cKind = static_cast<char>(in.byte() % 3);  // 2 matches nothing
        record.bCreateIfMissing = static_cast<char>(in.byte() & 1);
    }
    std::string document = in.rest();
    std::string input = scratchPath("modify.xml");
    std::string output = scratchPath("modified.xml");
    writeFile(input, reinterpret_cast<const std::uint8_t *>(document.data()), document.size());
    std::vector<T_Modification> original = records;
    bool inPlace = (flags & 0x2) != 0;
    int answer = api.FileModificationsEx(input.c_str(), inPlace ? nullptr : output.c_str(), static_cast<int>(count),
                                         records.data(), static_cast<unsigned char>(flags & 0x1));
    if (std::memcmp(original.data(), records.data(), records.size() * sizeof(T_Modification)) != 0)
        std::abort();  // the host's records were written
    std::string after = readFile(input);
    if (answer == 1 && inPlace) {
        if (!wellFormed(input)) std::abort();  // replaced by a copy that does not parse
    } else if (after != document) {
        std::abort();  // the input was lost or changed by a failure or by a run with an output path
    }
    if (answer == 1 && !inPlace && !wellFormed(output)) std::abort();
    bool emptyText = false;
    for (std::size_t i = 0; i < count; ++i)
        emptyText = emptyText || (records[i].cKind == MODIFICATION_TEXT && records[i].szValue[0] == '\0');
    if (answer == 1 && !emptyText) {
        const std::string &copy = inPlace ? input : output;
        std::string again = scratchPath("again.xml");
        T_Modification nothing{};
        nothing.cKind = 2;  // matches nothing
        if (api.FileModificationsEx(copy.c_str(), again.c_str(), 1, &nothing, 0) != 1) std::abort();
        if (readFile(again) != readFile(copy)) std::abort();  // a rewrite with nothing to change changed the copy
    }
    return 0;
}
