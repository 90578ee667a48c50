// What the formats and project commands share: the catalogue initialised,
// a source opened for translation, and the template behind each format.
#pragma once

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

// ORVANE_InitialisationXML then the opening (the Ex one when --version and
// --type are given). Fills the 22 values of the format list; answers an exit
// code, after an error line of its own.
int initialiseAndOpen(Tool &tool, const std::string &source, const OpeningOptions &options, short formats[22]);

// The file name of the template in Modeles/ that produces `format` for the
// source, read from the templates' headers in the order of the catalogue;
// empty when none is found.
std::string templateBehind(Tool &tool, const std::string &source, const OpeningOptions &options, int type, int format);

}  // namespace orvane::tool
