// The parser settings of each situation in which the library parses, set on
// each parse's own context. libxml2's process-wide defaults (entity
// substitution, external DTD loading, validation, blanks) are neither
// changed nor read: what one call needs never changes what another one
// reads, and the host's own parses keep the defaults it chose.
#pragma once

#include <libxml/parser.h>

namespace orvane::xml {

enum class ParseSettings {
    // Entity references replaced by their text, external entities read
    // (under xml/ReadPolicy.h), no external DTD: the streaming rewrites, the
    // trees of the one-call operations and the workflow's own reads.
    SUBSTITUTED,
    // The same, and the external DTD read, so that a stylesheet's id() knows
    // the document's ID attributes: the source the workflow transforms.
    SUBSTITUTED_WITH_DTD,
    // External entities read, but every reference kept as a node of the
    // tree, which the reads expand: the held XPath file.
    REFERENCES_KEPT,
};

// Sets the context up for the situation, whatever libxml2's defaults gave it.
void useSettings(xmlParserCtxtPtr io_pContext, ParseSettings i_eSettings);

}  // namespace orvane::xml
