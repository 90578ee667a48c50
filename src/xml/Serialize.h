// Documents written through the library's output writer
// (platform/Output.h): libxml2 serializes into an output buffer whose bytes
// go to the writer, so that a path is never read as a URI, every write is
// checked and the target gets the writer's care.
#pragma once

#include "platform/Output.h"

#include <libxml/tree.h>
#include <libxml/xmlIO.h>

namespace orvane::xml {

// An output buffer of libxml2 over the writer, with the encoder (or none
// for UTF-8). The writer stays the caller's; closing the buffer with
// xmlOutputBufferClose answers the bytes written, or -1 when a write failed.
xmlOutputBufferPtr outputBufferOver(orvane::platform::OutputFile &io_output, xmlCharEncodingHandlerPtr i_pEncoder);

// The document with libxml2's HTML serializer, as htmlSaveFile writes it:
// in the encoding its meta element names (HTML entities or ASCII when it
// names none). The bytes written, or -1.
int saveHtml(xmlDocPtr i_pDoc, orvane::platform::OutputFile &io_output);

}  // namespace orvane::xml
