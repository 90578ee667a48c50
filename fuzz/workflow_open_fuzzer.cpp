// The projection road on any source: the header reading of the opening,
// the translation into Work/, the format list and a projection. Layout: one
// byte of flags (bit 0: the Ex opening with a version and a type given,
// bit 1: mode Expert, bit 2: project a format that was not listed, bit 7:
// initialise the catalogue again first), a byte of file type for the Ex
// opening, the version text up to the first line feed, then the source.
#include "FuzzSupport.h"

#include <cstdlib>
#include <cstring>

using namespace orvane::fuzz;

namespace {

bool openingCode(int code) {
    switch (code) {
    case XML_RETOUR_OK:
    case XML_RETOUR_NOK:
    case XML_ERR_PARAMETRE:
    case XML_ERR_FICHIER_MAL_FORME:
    case XML_ERR_CREATION_FICHIER_CIBLE:
    case XML_ERR_FICHIER_TRADUIT_MAL_FORME:
    case XML_ERR_AUCUN_FORMAT_POSSIBLE:
        return true;
    default:
        return false;
    }
}

bool projectionCode(int code) {
    switch (code) {
    case XML_RETOUR_OK:
    case XML_RETOUR_NOK:
    case XML_ERR_PARAMETRE:
    case XML_ERR_OUVERTURE_FICHIER_TRADUIT:
    case XML_ERR_AUCUN_FORMAT_POSSIBLE:
    case XML_ERR_FORMAT_CHOISI_NON_SOUTENU:
    case XML_ERR_PROJECTION_INTERNE:
    case XML_ERR_CREATION_FICHIER_CIBLE:
        return true;
    default:
        return false;
    }
}

void initialise(const Exports &api) {
    T_ErrorReport report{};
    if (api.InitialisationXML(0, &report) != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    initialise(library());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Exports &api = library();
    Reader in(data, size);
    std::uint8_t flags = in.byte();
    int type = static_cast<int>(static_cast<std::int8_t>(in.byte()));
    std::string version = in.line();
    std::string source = in.rest();
    if (flags & 0x80) initialise(api);

    std::string sourceFile = scratchPath("source.xml");
    writeFile(sourceFile, reinterpret_cast<const std::uint8_t *>(source.data()), source.size());
    short formats[22];
    std::memset(formats, 0, sizeof formats);
    T_ErrorReport report{};
    int opened = (flags & 0x1)
                     ? api.OuvertureTraductionExXML(sourceFile.c_str(), formats, version.c_str(), &type, &report)
                     : api.OuvertureTraductionXML(sourceFile.c_str(), formats, &report);
    if (!openingCode(report.m_iCode)) std::abort();
    if (opened != 1) return 0;
    if (formats[1] < 1 || formats[1] > 20) std::abort();  // a success lists between 1 and 20 formats

    int format = (flags & 0x4) ? formats[2] + 17 : formats[2];
    std::string target = scratchPath("target.out");
    api.ProjectionXML(target.c_str(), format, (flags & 0x2) ? 1 : 0, &report);
    if (!projectionCode(report.m_iCode)) std::abort();
    return 0;
}
