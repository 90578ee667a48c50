/*
 * Writes libxml2 output through the library's own output writer instead of letting libxml2 open a
 * path. saveHtml picks an encoder, opens a buffer with outputBufferOver and dumps the document;
 * libxml2 then calls writeToOutput with the encoded bytes. The writer must outlive the buffer,
 * which holds its address.
 */
#include "xml/Serialize.h"

#include <libxml/HTMLtree.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>

namespace orvane::xml {
namespace {

int writeToOutput(void *io_pContext, const char *i_pBytes, int i_iLength) {
    auto *output = static_cast<orvane::platform::OutputFile *>(io_pContext);
    // Answering -1 marks the buffer as failed, which makes the final close report -1 as well.
    if (i_iLength < 0 || !output->write(i_pBytes, static_cast<std::size_t>(i_iLength))) return -1;
    return i_iLength;
}

// The writer is closed by its owner, which checks and publishes it.
int leaveOutputOpen(void *) { return 0; }

}  // namespace

xmlOutputBufferPtr outputBufferOver(orvane::platform::OutputFile &io_output, xmlCharEncodingHandlerPtr i_pEncoder) {
    return xmlOutputBufferCreateIO(writeToOutput, leaveOutputOpen, &io_output, i_pEncoder);
}

int saveHtml(xmlDocPtr i_pDoc, orvane::platform::OutputFile &io_output) {
    if (i_pDoc == nullptr) return -1;
    xmlInitParser();
    // The encoder htmlSaveFile chooses.
    xmlCharEncodingHandlerPtr pEncoder = nullptr;
    const char *szEncoding = reinterpret_cast<const char *>(htmlGetMetaEncoding(i_pDoc));
    if (szEncoding != nullptr) {
        // The tree already holds UTF-8, so that encoding needs no encoder and the pointer stays
        // null.
        if (xmlParseCharEncoding(szEncoding) != XML_CHAR_ENCODING_UTF8)
            pEncoder = xmlFindCharEncodingHandler(szEncoding);
    } else {
        pEncoder = xmlFindCharEncodingHandler("HTML");
        if (pEncoder == nullptr) pEncoder = xmlFindCharEncodingHandler("ascii");
    }
    xmlOutputBufferPtr buffer = outputBufferOver(io_output, pEncoder);
    if (buffer == nullptr) return -1;
    htmlDocContentDumpOutput(buffer, i_pDoc, nullptr);
    // Closing flushes the bytes still buffered, so only its answer covers the whole document.
    return xmlOutputBufferClose(buffer);
}

}  // namespace orvane::xml
