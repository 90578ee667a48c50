// Translation of a whole parsed tree in memory.
#pragma once

#include <libxml/tree.h>

namespace orvane::operations {

// Translates, depth first in document order, the attribute values (but those
// of "xsl:" elements) and the first text child of every element, each
// through the translator. True for no document; false at the first
// attribute that cannot be written back, where the walk stops.
bool translateDocument(xmlDocPtr i_pDoc);

}  // namespace orvane::operations
