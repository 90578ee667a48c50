#include "tools/Tool.h"

namespace orvane::tool {
namespace {

int runXPath(Tool &, Arguments &) { return fail(kFailed, "xpath: not available yet"); }

}  // namespace

const Command kXPathCommand = {"xpath", "xpath FILE EXPR...", "read values by XPath", "usage: orvane xpath FILE EXPR...\n",
                               runXPath};

}  // namespace orvane::tool
