// Translation of a whole parsed tree in memory.
#pragma once

#include <libxml/tree.h>

namespace orvane::operations {

// Translates, depth first in document order, the attribute values (but those
// of "xsl:" elements) and the first text child of every element, each
// through the translator. In a stylesheet, the translation of an attribute
// of a literal result element is written with its braces doubled
// (translation/StylesheetText.h). True for no document; false at the first
// attribute that cannot be written back, where the walk stops.
bool translateDocument(xmlDocPtr i_pDoc);

}  // namespace orvane::operations
