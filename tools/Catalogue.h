// The catalogue as the library builds it from Modeles/, read by the command
// from the templates themselves (small files): to name the template behind
// each format, and to say why a data file finds no format.
#pragma once

#include <string>
#include <vector>

namespace orvane::tool {

struct TemplateEntry {
    std::string name;  // the file name in Modeles/
    std::string path;
    std::string leftOut;  // why the catalogue leaves it out, empty when it is in
    int format = 0;       // formatSortie
    int type = 0;         // typeFichier
    std::string version;  // version, as written
    std::string method;   // the method of its xsl:output (html, text, xml), empty when none
};

// Every *.xsl of the folder in the catalogue's order (by name), each with
// its header read by the rules of the library: a template that does not
// parse, lacks a numeric formatSortie or typeFichier, or has type 0 is left
// out; so is a duplicate of a format, type and version already in, and any
// template after the twentieth.
std::vector<TemplateEntry> readCatalogue(const std::string &i_modelesFolder);

// The header of a data file, read in one streaming pass that stops once it
// has both values.
struct SourceHeader {
    bool hasType = false;  // a numeric typeFichier was found
    int type = 0;
    bool hasVersion = false;
    std::string version;
};
SourceHeader readSourceHeader(const std::string &i_path);

// A version as the library compares versions: its leading decimal number,
// as a 32-bit float (1, 1.0 and 1.00 are one version); 0 when there is none.
float versionNumber(const std::string &i_version);

// The catalogued template producing the format for the type and version, or null.
const TemplateEntry *templateFor(const std::vector<TemplateEntry> &i_catalogue, int i_format, int i_type,
                                 const std::string &i_version);
// "report.xsl (type 10, version 1, format 1), ...; left out: x.xsl (not well-formed)"
std::string describeCatalogue(const std::vector<TemplateEntry> &i_catalogue);
// Why no template of the catalogue fits a source of this type and version,
// or empty when some do.
std::string whyNoFormat(const std::vector<TemplateEntry> &i_catalogue, const std::string &i_modelesFolder,
                        const std::string &i_shownSource, bool i_bHasType, int i_type, const std::string &i_version);

}  // namespace orvane::tool
