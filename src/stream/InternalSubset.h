// The internal subset of a document as its copies write it back. The copy's
// texts have every entity reference substituted, but what the subset
// declared still counts when the copy is read again: attribute defaults
// (namespace declarations among them), attribute types and the
// normalisation they bring, the entities and notations that attribute
// values name, and the DTD that a validation checks against.
#pragma once

#include <libxml/tree.h>

#include <string>

// The text between the brackets of the document type declaration: the
// notations (by name), then the declarations, comments and processing
// instructions that libxml2 recorded in the subset as they were parsed, in
// their order, each ending with a line feed; empty when there is nothing.
// What parameter entities produced is written as plain declarations (their
// own declarations stay, for an external subset that uses them), and
// redeclarations, which never take effect, are not there. Read again, the
// text declares the same entities, with the same replacement texts, the
// same attribute lists and defaults, elements and notations.
std::string internalSubsetText(const xmlDtd *i_pSubset);
