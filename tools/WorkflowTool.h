// What the formats and project commands (and the batch's workers) share:
// the catalogue initialised, a source opened for translation, the template
// behind each format, and their failures explained.
#pragma once

#include "tools/Catalogue.h"
#include "tools/Messages.h"
#include "tools/Tool.h"

#include <string>
#include <vector>

namespace orvane::tool {

// --validate, --version V and --type T, taken out of the arguments.
struct OpeningOptions {
    bool validate = false;
    std::string version;
    std::string type;
};
// False with an error message for a bad value.
bool takeOpeningOptions(Arguments &arguments, OpeningOptions &options, std::string &error);
// The --version V --type T arguments again, for a worker's command line.
std::vector<std::string> openingArguments(const OpeningOptions &options);

// A source opened by the library, with what the command knows of it.
struct OpenedSource {
    std::string path;   // given to the library
    std::string shown;  // as the user named it
    short formats[22] = {};
    std::vector<int> listed() const;
    // Its header, read when first needed.
    const SourceHeader &header() const;

private:
    mutable bool m_bHeaderRead = false;
    mutable SourceHeader m_header;
};

// ORVANE_InitialisationXML; false after a failure line.
bool initialiseWorkflow(Tool &tool, const OpeningOptions &options);
// The opening (the Ex one when --version and --type are given). False with
// the failure explained.
bool openSource(Tool &tool, const OpeningOptions &options, OpenedSource &io_source, Failure &o_failure);
// ORVANE_ProjectionXML of one format into a target; false with the failure explained.
bool projectFormat(Tool &tool, const OpeningOptions &options, const OpenedSource &source, int format, bool expert,
                   const std::string &target, const std::string &shownTarget, Failure &o_failure);

// The catalogue of the installation, every template read.
const std::vector<TemplateEntry> &catalogueOf(const Tool &tool);
// The source's version as the library took it: --version, else its header.
std::string versionOf(const OpeningOptions &options, const OpenedSource &source);
// The template in Modeles/ that produces the format for the source; null
// when none. The templates after it are not read.
const TemplateEntry *templateBehind(const Tool &tool, const OpeningOptions &options, const OpenedSource &source,
                                    int format);
// The translated copy the opening wrote in the work folder, in the current
// language: the source's (a null template), or a template's.
std::string translatedCopyOf(const Tool &tool, const TemplateEntry *i_pTemplate);
// The formats with their templates: "1 (report.xsl), 2 (summary.xsl)", or "none".
std::string formatsWithTemplates(const Tool &tool, const OpeningOptions &options, const OpenedSource &source);

}  // namespace orvane::tool
