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
// its header read by the rules of the library when it is first needed: a
// template that does not parse, lacks a numeric formatSortie or typeFichier,
// or has type 0 is left out; so is a duplicate of a format, type and version
// already in, and any template after the twentieth. What a template is
// depends on those before it only, so they are read in order, as far as an
// answer needs.
class Catalogue {
public:
    explicit Catalogue(const std::string &i_modelesFolder);
    // Every template, all read.
    const std::vector<TemplateEntry> &entries();
    // The catalogued template producing the format for the type and
    // version, or null; no template after it is read.
    const TemplateEntry *templateFor(int i_format, int i_type, const std::string &i_version);

private:
    // Reads the next template; false when all are read.
    bool readNext();

    std::vector<TemplateEntry> m_entries;  // every file, from the start: their addresses stay
    std::size_t m_read = 0;
    std::size_t m_catalogued = 0;
};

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

// "report.xsl (type 10, version 1, format 1), ...; left out: x.xsl (not well-formed)"
std::string describeCatalogue(const std::vector<TemplateEntry> &i_catalogue);
// Why no template of the catalogue fits a source of this type and version,
// or empty when some do.
std::string whyNoFormat(const std::vector<TemplateEntry> &i_catalogue, const std::string &i_modelesFolder,
                        const std::string &i_shownSource, bool i_bHasType, int i_type, const std::string &i_version);

}  // namespace orvane::tool
