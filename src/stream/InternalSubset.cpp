#include "stream/InternalSubset.h"

#include "stream/XmlOutput.h"
#include "xml/Owners.h"
#include "xml/Text.h"

#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/valid.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using orvane::xml::asText;
using orvane::xml::asTextOrEmpty;

void appendLiteral(std::string &io_sText, const xmlChar *i_pLiteral) {
    XmlOutput::appendLiteral(io_sText, asTextOrEmpty(i_pLiteral));
}

void appendQualifiedName(std::string &io_sText, const xmlChar *i_pPrefix, const xmlChar *i_pName) {
    if (i_pPrefix != nullptr) {
        io_sText += asText(i_pPrefix);
        io_sText += ':';
    }
    io_sText += asTextOrEmpty(i_pName);
}

// " PUBLIC "pub" "sys"", " PUBLIC "pub"" (a notation's) or " SYSTEM "sys"".
void appendExternalId(std::string &io_sText, const xmlChar *i_pPublicId, const xmlChar *i_pSystemId) {
    if (i_pPublicId != nullptr) {
        io_sText += " PUBLIC ";
        XmlOutput::appendPublicLiteral(io_sText, asText(i_pPublicId));
        if (i_pSystemId == nullptr) return;
        io_sText += ' ';
    } else {
        io_sText += " SYSTEM ";
    }
    appendLiteral(io_sText, i_pSystemId);
}

// True when the text at i_szAmpersand ("&...") is a reference to a general
// entity, "&name;". The names of a document are short: the look stops at
// the first byte that cannot be in one.
bool isGeneralReference(const char *i_szAmpersand) {
    const char *szEnd = i_szAmpersand + 1;
    while (*szEnd != '\0' && *szEnd != ';' && std::strchr(" \t\r\n&<>\"'%#", *szEnd) == nullptr) ++szEnd;
    if (*szEnd != ';' || szEnd == i_szAmpersand + 1) return false;
    std::string sName(i_szAmpersand + 1, szEnd);
    return xmlValidateName(BAD_CAST sName.c_str(), 0) == 0;
}

// An entity value whose replacement text, read again, is these very bytes.
// A reference to a general entity is bypassed in an entity value, so it
// stays as it is; every other "&" (the replacement text of "&#38;#60;" is
// "&#60;"), a "%" that would open a parameter entity reference, the quote
// and a carriage return (read as a line feed) are written as character
// references.
void appendEntityValue(std::string &io_sText, const xmlChar *i_pReplacement) {
    const char *szText = asTextOrEmpty(i_pReplacement);
    io_sText += '"';
    for (const char *p = szText; *p != '\0'; ++p) {
        switch (*p) {
        case '&':
            io_sText += isGeneralReference(p) ? "&" : "&#38;";
            break;
        case '%':
            io_sText += "&#37;";
            break;
        case '"':
            io_sText += "&#34;";
            break;
        case '\r':
            io_sText += "&#13;";
            break;
        default:
            io_sText += *p;
        }
    }
    io_sText += '"';
}

// False for an entity of no kind that a document declares.
bool appendEntity(std::string &io_sText, const xmlEntity &i_entity) {
    const bool bParameter =
        i_entity.etype == XML_INTERNAL_PARAMETER_ENTITY || i_entity.etype == XML_EXTERNAL_PARAMETER_ENTITY;
    if (!bParameter && i_entity.etype != XML_INTERNAL_GENERAL_ENTITY &&
        i_entity.etype != XML_EXTERNAL_GENERAL_PARSED_ENTITY && i_entity.etype != XML_EXTERNAL_GENERAL_UNPARSED_ENTITY)
        return false;
    io_sText += bParameter ? "<!ENTITY % " : "<!ENTITY ";
    io_sText += asTextOrEmpty(i_entity.name);
    if (i_entity.etype == XML_INTERNAL_GENERAL_ENTITY || i_entity.etype == XML_INTERNAL_PARAMETER_ENTITY) {
        io_sText += ' ';
        appendEntityValue(io_sText, i_entity.content);
    } else {
        appendExternalId(io_sText, i_entity.ExternalID, i_entity.SystemID);
        // An unparsed entity keeps the name of its notation as its content.
        if (i_entity.etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY) {
            io_sText += " NDATA ";
            io_sText += asTextOrEmpty(i_entity.content);
        }
    }
    io_sText += '>';
    return true;
}

void appendEnumeration(std::string &io_sText, const xmlEnumeration *i_pValues) {
    io_sText += " (";
    for (const xmlEnumeration *pValue = i_pValues; pValue != nullptr; pValue = pValue->next) {
        if (pValue != i_pValues) io_sText += '|';
        io_sText += asTextOrEmpty(pValue->name);
    }
    io_sText += ')';
}

void appendAttributeList(std::string &io_sText, const xmlAttribute &i_attribute) {
    io_sText += "<!ATTLIST ";
    io_sText += asTextOrEmpty(i_attribute.elem);
    io_sText += ' ';
    appendQualifiedName(io_sText, i_attribute.prefix, i_attribute.name);
    // The types and defaults in the order of their enumerations, from 1.
    static const char *const kTypes[] = {" CDATA",  " ID",       " IDREF",   " IDREFS",
                                         " ENTITY", " ENTITIES", " NMTOKEN", " NMTOKENS"};
    static const char *const kDefaults[] = {"", " #REQUIRED", " #IMPLIED", " #FIXED"};
    const int iType = static_cast<int>(i_attribute.atype);
    if (iType >= XML_ATTRIBUTE_CDATA && iType <= XML_ATTRIBUTE_NMTOKENS) {
        io_sText += kTypes[iType - XML_ATTRIBUTE_CDATA];
    } else {
        if (i_attribute.atype == XML_ATTRIBUTE_NOTATION) io_sText += " NOTATION";
        appendEnumeration(io_sText, i_attribute.tree);
    }
    const int iDefault = static_cast<int>(i_attribute.def);
    // libxml2 drops a default that its type cannot take (an enumeration's
    // default that is no name token), as though none were declared: the
    // copy says so, where a declaration without the value that its
    // default or #FIXED needs would not be well-formed.
    if ((i_attribute.def == XML_ATTRIBUTE_NONE || i_attribute.def == XML_ATTRIBUTE_FIXED) &&
        i_attribute.defaultValue == nullptr)
        io_sText += " #IMPLIED";
    else if (iDefault >= XML_ATTRIBUTE_NONE && iDefault <= XML_ATTRIBUTE_FIXED)
        io_sText += kDefaults[iDefault - XML_ATTRIBUTE_NONE];
    // The default as the parser keeps it: references replaced and white
    // space normalised for the type, so it is written with the escapes of
    // an attribute value and reads back the same.
    if (i_attribute.defaultValue != nullptr) {
        io_sText += " \"";
        const char *szDefault = asText(i_attribute.defaultValue);
        XmlOutput::appendEscaped(io_sText, szDefault, std::strlen(szDefault), false);
        io_sText += '"';
    }
    io_sText += '>';
}

// libxml2 writes a content model as it was declared.
bool appendElement(std::string &io_sText, const xmlElement &i_element) {
    if (i_element.etype == XML_ELEMENT_TYPE_UNDEFINED) return false;
    orvane::XmlBuffer buffer(xmlBufferCreate());
    if (buffer == nullptr) return false;
    xmlDumpElementDecl(buffer.get(), const_cast<xmlElement *>(&i_element));
    std::string sDeclaration(asTextOrEmpty(xmlBufferContent(buffer.get())),
                             static_cast<std::size_t>(xmlBufferLength(buffer.get())));
    while (!sDeclaration.empty() && sDeclaration.back() == '\n') sDeclaration.pop_back();
    if (sDeclaration.empty()) return false;
    io_sText += sDeclaration;
    return true;
}

void collectNotation(void *i_pNotation, void *io_pNotations, const xmlChar *) {
    static_cast<std::vector<const xmlNotation *> *>(io_pNotations)
        ->push_back(static_cast<const xmlNotation *>(i_pNotation));
}

}  // namespace

std::string internalSubsetText(const xmlDtd *i_pSubset) {
    std::string sText;
    if (i_pSubset == nullptr) return sText;
    // Notations are kept in a table, not among the declarations: by name,
    // so that every copy writes them the same way.
    std::vector<const xmlNotation *> vNotations;
    if (i_pSubset->notations != nullptr)
        xmlHashScan(static_cast<xmlHashTablePtr>(i_pSubset->notations), collectNotation, &vNotations);
    std::sort(vNotations.begin(), vNotations.end(), [](const xmlNotation *a, const xmlNotation *b) {
        return std::strcmp(asTextOrEmpty(a->name), asTextOrEmpty(b->name)) < 0;
    });
    for (const xmlNotation *pNotation : vNotations) {
        sText += "<!NOTATION ";
        sText += asTextOrEmpty(pNotation->name);
        appendExternalId(sText, pNotation->PublicID, pNotation->SystemID);
        sText += ">\n";
    }
    for (const xmlNode *pNode = i_pSubset->children; pNode != nullptr; pNode = pNode->next) {
        bool bWritten = true;
        switch (pNode->type) {
        case XML_ENTITY_DECL:
            bWritten = appendEntity(sText, *reinterpret_cast<const xmlEntity *>(pNode));
            break;
        case XML_ATTRIBUTE_DECL:
            appendAttributeList(sText, *reinterpret_cast<const xmlAttribute *>(pNode));
            break;
        case XML_ELEMENT_DECL:
            bWritten = appendElement(sText, *reinterpret_cast<const xmlElement *>(pNode));
            break;
        case XML_COMMENT_NODE:
            sText += "<!--";
            sText += asTextOrEmpty(pNode->content);
            sText += "-->";
            break;
        case XML_PI_NODE:
            sText += "<?";
            sText += asTextOrEmpty(pNode->name);
            sText += ' ';
            sText += asTextOrEmpty(pNode->content);
            sText += "?>";
            break;
        default:
            bWritten = false;
        }
        if (bWritten) sText += '\n';
    }
    return sText;
}
