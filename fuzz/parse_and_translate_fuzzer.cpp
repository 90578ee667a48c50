// ORVANE_ParseAndTranslate on any document: the report always holds one of
// the codes of the export with its message, a success leaves a well-formed
// copy, an input that passed its check never gives a copy that fails its
// own, and a copy of a document without translation codes, translated
// again, comes out the same (a translation may itself begin with a code:
// "@F@O3" gives "@F" and the text of O3).
#include "FuzzSupport.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>

using namespace orvane::fuzz;

namespace {

bool knownCode(int code) {
    switch (code) {
    case XML_RETOUR_OK:
    case XML_RETOUR_NOK:
    case XML_ERR_FICHIER_MAL_FORME:
    case XML_ERR_CREATION_FICHIER_CIBLE:
    case XML_ERR_FICHIER_TRADUIT_MAL_FORME:
        return true;
    default:
        return false;
    }
}

// NUL-terminated and zero after the NUL, as the record is rewritten whole.
bool cleanMessage(const T_ErrorReport &report) {
    std::size_t length = strnlen(report.m_szMessage, sizeof report.m_szMessage);
    if (length == sizeof report.m_szMessage) return false;
    for (std::size_t i = length; i < sizeof report.m_szMessage; ++i)
        if (report.m_szMessage[i] != 0) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Exports &api = library();
    std::string input = scratchPath("in.xml");
    std::string output = scratchPath("out.xml");
    writeFile(input, data, size);
    T_ErrorReport report;
    std::memset(&report, 0xA5, sizeof report);
    int answer = api.ParseAndTranslate(input.c_str(), output.c_str(), &report);
    if (!knownCode(report.m_iCode) || !cleanMessage(report)) std::abort();
    if ((answer == 1) != (report.m_iCode == XML_RETOUR_OK)) std::abort();
    if (report.m_iCode == XML_ERR_FICHIER_TRADUIT_MAL_FORME) std::abort();  // a sound input, a spoilt copy
    if (answer == 1) {
        xmlDocPtr copy =
            xmlReadFile(output.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (copy == nullptr) std::abort();  // checked by the library, yet not well-formed
        xmlFreeDoc(copy);
        if (std::memchr(data, '@', size) == nullptr) {
            std::string again = scratchPath("again.xml");
            if (api.ParseAndTranslate(output.c_str(), again.c_str(), &report) != 1) std::abort();
            if (readFile(again) != readFile(output)) std::abort();  // the second pass changed the copy
        }
    }
    return 0;
}
