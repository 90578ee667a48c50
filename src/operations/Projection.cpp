// Stylesheets applied to a tree, the results written to a file or handed to
// the host as a memory buffer, and decrypt-and-project.
#include "operations/ProjectProcessor.h"
#include "xml/Defaults.h"
#include "xml/Parse.h"

#include "platform/Platform.h"
#include "xml/Owners.h"

#include <libexslt/exslt.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdio>
#include <cstring>

namespace {

bool isEmpty(const char *i_szText) { return i_szText == nullptr || i_szText[0] == '\0'; }

}  // namespace

bool C_ProjectProcessor::applyStylesheet(const char *i_szXsl, xmlDocPtr i_pDoc, xmlDocPtr *o_ppResult,
                                         const char **i_pParametres) {
    if (o_ppResult == nullptr || i_szXsl == nullptr) return false;
    exsltRegisterAll();
    orvane::xml::useStylesheetToTreeDefaults();
    orvane::XsltStylesheet sheet(xsltParseStylesheetFile(BAD_CAST i_szXsl));
    if (sheet == nullptr) {
        xsltCleanupGlobals();
        return false;
    }
    *o_ppResult = xsltApplyStylesheet(sheet.get(), i_pDoc, i_pParametres);
    sheet.reset();
    xsltCleanupGlobals();
    return *o_ppResult != nullptr;
}

bool C_ProjectProcessor::applyStylesheetToFile(const char *i_szXsl, xmlDocPtr i_pDoc, const char *i_szOutput) {
    if (i_szOutput == nullptr || i_szXsl == nullptr || i_pDoc == nullptr) return false;
    std::FILE *file = orvane::platform::openTextForWriting(i_szOutput);
    if (file == nullptr) return false;
    orvane::xml::useStylesheetToFileDefaults();
    orvane::XsltStylesheet sheet(xsltParseStylesheetFile(BAD_CAST i_szXsl));
    orvane::XmlDoc result(sheet != nullptr ? xsltApplyStylesheet(sheet.get(), i_pDoc, nullptr) : nullptr);
    // A save or a close that fails (a full disk) is a failure, not a result.
    bool bSaved = result != nullptr && xsltSaveResultToFile(file, result.get(), sheet.get()) >= 0;
    bool bClosed = std::fclose(file) == 0;
    return bSaved && bClosed;
}

bool C_ProjectProcessor::saveHtml(xmlDocPtr i_pDoc, const char *i_szOutput) {
    if (i_szOutput == nullptr) return false;
    // An output that cannot be written (a directory, a missing folder, a
    // full disk) is a failure, not a result.
    // htmlSaveFile answers 0 both for an empty document and for a file it
    // could not create: the file tells them apart.
    if (i_pDoc == nullptr) return true;
    int iWritten = htmlSaveFile(i_szOutput, i_pDoc);
    return iWritten > 0 || (iWritten == 0 && orvane::platform::fileExists(i_szOutput));
}

bool C_ProjectProcessor::dumpToMemory(xmlDocPtr i_pDoc, char **o_pBuffer, int *o_pLength) {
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

bool C_ProjectProcessor::freeDocument(xmlDocPtr *io_ppDoc) {
    if (io_ppDoc != nullptr && *io_ppDoc != nullptr) xmlFreeDoc(*io_ppDoc);
    return true;
}

bool C_ProjectProcessor::projectFile(const char *i_szInput, const char *i_szXsl, const char *i_szOutput,
                                     int i_iModeSortie, const char **i_pParametres, bool i_bTraduction) {
    if (isEmpty(i_szInput) || isEmpty(i_szXsl) || isEmpty(i_szOutput)) return false;
    orvane::xml::useTreeOperationDefaults();
    orvane::XmlDoc source = orvane::xml::parseFileForOperations(i_szInput, false);
    bool bResult = true;
    if (i_iModeSortie == 1) {
        // The translation works on the stylesheet's result here.
        xmlDocPtr raw = nullptr;
        bResult = applyStylesheet(i_szXsl, source.get(), &raw, i_pParametres);
        orvane::XmlDoc result(raw);
        if (bResult && i_bTraduction) bResult = translateDocument(result.get());
        if (bResult) bResult = saveHtml(result.get(), i_szOutput);
    } else {
        if (i_bTraduction) bResult = translateDocument(source.get());
        if (bResult) bResult = applyStylesheetToFile(i_szXsl, source.get(), i_szOutput);
    }
    return bResult;
}

bool C_ProjectProcessor::projectBuffer(const char *i_szXml, const char *i_szXsl, char **o_pBuffer, int *o_pLength,
                                       bool i_bTraduction) {
    if (isEmpty(i_szXml) || isEmpty(i_szXsl)) return false;
    orvane::xml::useTreeOperationDefaults();
    orvane::XmlDoc source = orvane::xml::parseTextForOperations(i_szXml);
    bool bResult = source != nullptr;
    if (bResult && i_bTraduction) bResult = translateDocument(source.get());
    if (!bResult) return false;
    xmlDocPtr raw = nullptr;
    bResult = applyStylesheet(i_szXsl, source.get(), &raw, nullptr);
    orvane::XmlDoc result(raw);
    // The source is not needed once transformed: freed first, its memory
    // serves the dump.
    source.reset();
    return bResult && dumpToMemory(result.get(), o_pBuffer, o_pLength);
}

bool C_ProjectProcessor::translateBuffer(const char *i_szXml, char **o_pBuffer, int *o_pLength) {
    if (isEmpty(i_szXml)) return false;
    orvane::xml::useTreeOperationDefaults();
    // Only translated and dumped: its tree frees fastest with names of its own.
    orvane::XmlDoc doc = orvane::xml::parseTextForOperations(i_szXml, false);
    if (doc == nullptr) return false;
    return translateDocument(doc.get()) && dumpToMemory(doc.get(), o_pBuffer, o_pLength);
}

bool C_ProjectProcessor::freeBuffer(char **io_pBuffer) {
    if (io_pBuffer == nullptr || *io_pBuffer == nullptr) return false;
    xmlFree(*io_pBuffer);
    *io_pBuffer = nullptr;
    return true;
}

bool C_ProjectProcessor::decryptTranslateProject(const char *i_szInput, const char *i_szXsl,
                                                 const unsigned char *i_pKey, int i_iKeySize, const char *i_szOutput,
                                                 int i_iModeSortie, bool i_bTraduction) {
    xmlDocPtr raw = nullptr;
    bool bResult = decrypt(i_szInput, i_pKey, i_iKeySize, &raw);
    orvane::XmlDoc doc(raw);
    if (bResult && i_bTraduction) bResult = translateDocument(doc.get());
    if (!bResult) return false;
    if (i_iModeSortie == 1) {
        xmlDocPtr rawResult = nullptr;
        bResult = applyStylesheet(i_szXsl, doc.get(), &rawResult, nullptr);
        orvane::XmlDoc result(rawResult);
        return bResult && saveHtml(result.get(), i_szOutput);
    }
    return applyStylesheetToFile(i_szXsl, doc.get(), i_szOutput);
}
