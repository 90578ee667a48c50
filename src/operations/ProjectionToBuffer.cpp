#include "operations/ProjectionToBuffer.h"

#include "operations/StylesheetToTree.h"
#include "operations/TreeTranslation.h"
#include "xml/Owners.h"
#include "xml/Parse.h"

namespace orvane::operations {
namespace {

bool isEmpty(const char *i_szText) { return i_szText == nullptr || i_szText[0] == '\0'; }

bool dumpToMemory(xmlDocPtr i_pDoc, char **o_pBuffer, int *o_pLength) {
    if (i_pDoc == nullptr || o_pBuffer == nullptr || o_pLength == nullptr) return false;
    xmlChar *buffer = nullptr;
    int length = 0;
    xmlDocDumpMemory(i_pDoc, &buffer, &length);
    // A dump that failed (an encoding libxml2 cannot write) hands nothing out.
    if (buffer == nullptr) return false;
    *o_pBuffer = reinterpret_cast<char *>(buffer);
    *o_pLength = length;
    return true;
}

}  // namespace

bool projectBuffer(const char *i_szXml, const char *i_szXsl, char **o_pBuffer, int *o_pLength, bool i_bTranslate) {
    if (isEmpty(i_szXml) || isEmpty(i_szXsl)) return false;
    XmlDoc source = xml::parseTextForOperations(i_szXml);
    if (source == nullptr) return false;
    if (i_bTranslate && !translateDocument(source.get())) return false;
    // A text has no folder of its own: the stylesheet reads only under its own and Modeles/.
    XmlDoc result = applyStylesheetToTree(i_szXsl, source.get(), nullptr, std::string());
    // The source is not needed once transformed: freed first, its memory
    // serves the dump.
    source.reset();
    return result != nullptr && dumpToMemory(result.get(), o_pBuffer, o_pLength);
}

bool translateBuffer(const char *i_szXml, char **o_pBuffer, int *o_pLength) {
    if (isEmpty(i_szXml)) return false;
    // Only translated and dumped: its tree frees fastest with names of its own.
    XmlDoc doc = xml::parseTextForOperations(i_szXml, false);
    if (doc == nullptr) return false;
    return translateDocument(doc.get()) && dumpToMemory(doc.get(), o_pBuffer, o_pLength);
}

bool freeBuffer(char **io_pBuffer) {
    if (io_pBuffer == nullptr || *io_pBuffer == nullptr) return false;
    xmlFree(*io_pBuffer);
    *io_pBuffer = nullptr;
    return true;
}

}  // namespace orvane::operations
