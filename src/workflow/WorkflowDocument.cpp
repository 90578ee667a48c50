#include "workflow/WorkflowDocument.h"

#include "frame/Paths.h"
#include "frame/Trace.h"
#include "frame/TranslationCache.h"
#include "frame/WorkFolder.h"
#include "platform/Platform.h"
#include "stream/FileTranslation.h"
#include "translation/Translator.h"
#include "workflow/HeaderScan.h"
#include "xml/Digest.h"
#include "xml/Errors.h"
#include "xml/Owners.h"
#include "xml/Parse.h"
#include "xml/ReadPolicy.h"
#include "xml/Stylesheet.h"
#include "xpath/XPathEval.h"
#include "xpath/XPathResult.h"

#include <orvane/Orvane_lib.h>

#include <libxml/valid.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every source translates into the same work file, whatever its own name.
const char kSourceWorkName[] = "XML_tmp_TradSource.trd";

// The C library's upper-casing in the C locale: ASCII letters only.
std::string upperCased(std::string i_sText) {
    for (char &c : i_sText)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return i_sText;
}

// The image of a document: the first img source, or, when that gives nothing,
// the first IMG source. i_read(i_bUpperCase, o_sValue) reads one of them.
// The trace of the image kept, which says which of the two gave it.
void traceImage(const std::string &i_sImage, bool i_bUpperCase) {
    traceStr(i_bUpperCase ? " image = %s OK" : " Image = %s OK", i_sImage.c_str());
}

template <typename ReadImage>
void keepImage(ReadImage i_read, std::string &o_sImage, bool &o_bUpperCase) {
    std::string sImage;
    if (i_read(false, sImage) && !sImage.empty()) {
        o_sImage = sImage;
        o_bUpperCase = false;
        traceImage(o_sImage, false);
    } else if (i_read(true, sImage) && !sImage.empty()) {
        o_sImage = sImage;
        o_bUpperCase = true;
        traceImage(o_sImage, true);
    }
}

// A header's number as the XPath number() of the tree gives it; false, after
// the same trace, when it is not one.
bool numberOfText(const std::string &i_sText, int *o_pValue) {
    return orvane::xpath::intOfResult(xmlXPathNewFloat(xmlXPathCastStringToNumber(BAD_CAST i_sText.c_str())), o_pValue);
}

// The key of what a file's header depends on: the file alone.
std::string headerKey(const std::string &i_sPath, const orvane::platform::FileStamp &i_stamp) {
    return orvane::xml::sha256Hex(std::string(kTranslationCacheFormat) + "header " + keyField(i_sPath) +
                                  keyField(i_stamp));
}

}  // namespace

WorkflowDocument::WorkflowDocument(const std::string &i_sName, const std::string &i_sDirectory, bool i_bTemplate,
                                   bool i_bValidation, int *o_pResult)
    : WorkflowDocument(i_sName, i_sDirectory, i_bTemplate, i_bValidation, nullptr, nullptr, o_pResult) {}

WorkflowDocument::WorkflowDocument(const std::string &i_sName, const std::string &i_sDirectory, bool i_bTemplate,
                                   bool i_bValidation, const char *i_szVersion, const int *i_pFileType, int *o_pResult)
    : m_bValidation(i_bValidation) {
    int iResult = XML_RETOUR_NOK;
    const bool bHeaderGiven = i_szVersion != nullptr && i_pFileType != nullptr;
    if (bHeaderGiven) {
        m_sVersion = i_szVersion;
        m_iFileType = *i_pFileType;
    }
    m_sPath = i_sDirectory + i_sName;
    makeFullPath(m_sPath);
    // Only the name in the run folder is upper-cased: the folders keep their
    // real case on a file system that tells cases apart.
    if (i_bTemplate) {
        m_eKind = Kind::TEMPLATE;
        m_sWorkName = upperCased(i_sName + ".");
    } else {
        m_eKind = Kind::SOURCE;
        m_sWorkName = upperCased(std::string(kSourceWorkName) + ".");
    }
    if (bHeaderGiven || readHeaderThroughCache(iResult)) iResult = XML_RETOUR_OK;
    if (o_pResult != nullptr) *o_pResult = iResult;
}

bool WorkflowDocument::readHeader(int &o_iResult) {
    traceStr(" -- ouverture XPath de %s", m_sPath.c_str());
    ScannedHeader header;
    m_bReadWhole = false;
    // A document the pass does not settle alone: the tree answers.
    if (!scanHeader(m_sPath.c_str(), header)) return readHeaderFromTree(o_iResult);
    m_bReadWhole = true;
    // The values the XPath reads of the tree give, converted the same way.
    auto textOf = [](bool i_bFound, const std::string &i_sText, std::string &o_sValue) {
        o_sValue = orvane::xpath::kDefaultValue;
        return orvane::xpath::stringOfResult(xmlXPathNewString(BAD_CAST(i_bFound ? i_sText.c_str() : "")), o_sValue);
    };
    bool bComplete = textOf(header.bApplication, header.sApplication, m_sApplication);
    int iValue = 0;
    m_bFormatNumber = numberOfText(header.sOutputFormat, &iValue);
    bComplete = m_bFormatNumber && bComplete;
    m_iOutputFormat = iValue;
    iValue = 0;
    m_bTypeNumber = numberOfText(header.sFileType, &iValue);
    bComplete = m_bTypeNumber && bComplete;
    m_iFileType = iValue;
    bComplete = textOf(header.bVersion, header.sVersion, m_sVersion) && bComplete;
    keepImage(
        [&](bool i_bUpperCase, std::string &o_sValue) {
            return i_bUpperCase ? textOf(header.bIMG, header.sIMG, o_sValue)
                                : textOf(header.bImg, header.sImg, o_sValue);
        },
        m_sImage, m_bImageUpperCase);
    m_bHeaderComplete = bComplete;
    return acceptHeader(bComplete, o_iResult);
}

bool WorkflowDocument::readHeaderThroughCache(int &o_iResult) {
    if (translationCacheFolder().empty()) return readHeader(o_iResult);
    const orvane::platform::FileStamp stamp = orvane::platform::fileStamp(m_sPath);
    const std::string sKey = stamp.present ? headerKey(m_sPath, stamp) : std::string();
    if (sKey.empty()) return readHeader(o_iResult);
    std::string sEntry;
    std::vector<std::string> vValues;
    if (readCacheEntry(sKey, CacheEntry::HEADER, sEntry) && splitKeyFields(sEntry, vValues) && vValues.size() == 9) {
        // The traces of the streaming pass that the entry stands for.
        traceStr(" -- ouverture XPath de %s", m_sPath.c_str());
        m_bReadWhole = true;
        m_sApplication = vValues[0];
        m_iOutputFormat = std::atoi(vValues[1].c_str());
        m_bFormatNumber = vValues[2] == "1";
        m_iFileType = std::atoi(vValues[3].c_str());
        m_bTypeNumber = vValues[4] == "1";
        m_sVersion = vValues[5];
        m_sImage = vValues[6];
        m_bImageUpperCase = vValues[7] == "1";
        int iIgnored = 0;
        if (!m_bFormatNumber) numberOfText("", &iIgnored);
        if (!m_bTypeNumber) numberOfText("", &iIgnored);
        if (!m_sImage.empty()) traceImage(m_sImage, m_bImageUpperCase);
        m_bHeaderComplete = vValues[8] == "1";
        return acceptHeader(m_bHeaderComplete, o_iResult);
    }
    const bool bAccepted = readHeader(o_iResult);
    // Only what the streaming pass read, whose traces the entry can give
    // again, of the file as the key saw it.
    if (m_bReadWhole && orvane::platform::fileStamp(m_sPath) == stamp) {
        auto flag = [](bool i_bValue) { return keyField(i_bValue ? "1" : "0"); };
        publishCacheEntry(sKey, CacheEntry::HEADER,
                          keyField(m_sApplication) + keyField(std::to_string(m_iOutputFormat)) + flag(m_bFormatNumber) +
                              keyField(std::to_string(m_iFileType)) + flag(m_bTypeNumber) + keyField(m_sVersion) +
                              keyField(m_sImage) + flag(m_bImageUpperCase) + flag(m_bHeaderComplete));
    }
    return bAccepted;
}

bool WorkflowDocument::readHeaderFromTree(int &o_iResult) {
    orvane::XmlDoc doc =
        orvane::xml::parseFileForWorkflow(m_sPath.c_str(), {}, orvane::xml::ParseSettings::SUBSTITUTED);
    if (!doc) {
        trace("Ouverture XPath NOK : ");
        trace(m_sPath.c_str());
        trace("\n");
        o_iResult = XML_ERR_OUVERTURE_FICHIER_SOURCE;
        return false;
    }
    orvane::XPathContext context(xmlXPathNewContext(doc.get()));
    if (!context) {
        trace("XPath error: Unable to create XPath context\n");
        o_iResult = XML_ERR_OUVERTURE_FICHIER_SOURCE;
        return false;
    }
    bool bComplete = evalXPathString(context.get(), "//XML_InfosGenerales/application/text()", m_sApplication);
    int iValue = 0;
    bComplete = evalXPathInt(context.get(), "number(//XML_InfosGenerales/formatSortie)", &iValue) && bComplete;
    m_iOutputFormat = iValue;
    iValue = 0;
    bComplete = evalXPathInt(context.get(), "number(//XML_InfosGenerales/typeFichier)", &iValue) && bComplete;
    m_iFileType = iValue;
    bComplete = evalXPathString(context.get(), "//XML_InfosGenerales/version/text()", m_sVersion) && bComplete;
    keepImage(
        [&](bool i_bUpperCase, std::string &o_sValue) {
            return evalXPathString(context.get(), i_bUpperCase ? "//IMG/@src" : "//img/@src", o_sValue);
        },
        m_sImage, m_bImageUpperCase);
    context.reset();
    doc.reset();
    return acceptHeader(bComplete, o_iResult);
}

// Every value read, and a file type other than 0.
bool WorkflowDocument::acceptHeader(bool i_bComplete, int &o_iResult) const {
    if (i_bComplete && m_iFileType != 0) return true;
    o_iResult = XML_ERR_FICHIER_MAL_FORME;
    return false;
}

WorkflowDocument::~WorkflowDocument() {
    traceStr("Destruction de %s", m_sPath.c_str());
    // With an empty language the stem itself is the source's translated copy.
    const std::string &sStem = m_sWorkStem;
    if (m_eKind == Kind::SOURCE && orvane::platform::fileExists(sStem)) {
        traceStr("Suppression de %s", sStem.c_str());
        orvane::platform::deleteFile(sStem);
    }
}

std::string WorkflowDocument::getWorkStem() const {
    // Found once, in the work folder in force at the document's first copy.
    if (m_sWorkStem.empty()) {
        const std::string sRun = getRunDirectory();
        if (!sRun.empty()) m_sWorkStem = sRun + m_sWorkName;
    }
    return m_sWorkStem;
}

std::string WorkflowDocument::getTranslatedCopy() const {
    // The language of the moment, not the one of the construction.
    const std::string sStem = getWorkStem();
    return sStem.empty() ? std::string() : sStem + Translator::getInstance().getLanguageId();
}

bool WorkflowDocument::isTranslationAvailable() const {
    return m_bTranslated && orvane::platform::fileExists(getTranslatedCopy());
}

bool WorkflowDocument::getImage(std::string &o_sImage) const {
    o_sImage = m_sImage;
    return !m_sImage.empty();
}

float WorkflowDocument::getVersion() const {
    // A version that does not begin with a number counts as 0.
    float fVersion = 0.0f;
    if (std::sscanf(m_sVersion.c_str(), "%f", &fVersion) != 1) fVersion = 0.0f;
    return fVersion;
}

bool WorkflowDocument::translate(int *o_pResult, bool i_bJustRead) {
    int iIgnored = 0;
    int &iResult = o_pResult != nullptr ? *o_pResult : iIgnored;
    traceStr("Traduction de %s", m_sPath.c_str());
    iResult = XML_RETOUR_OK;
    const std::string sCopy = getTranslatedCopy();
    // No run folder (the work folder cannot be written): traced where it was made.
    if (sCopy.empty()) {
        iResult = XML_ERR_CREATION_FICHIER_CIBLE;
        return false;
    }
    if (orvane::platform::fileExists(sCopy)) orvane::platform::deleteFile(sCopy);
    const orvane::platform::FileStamp stamp = orvane::platform::fileStamp(m_sPath);
    const std::string sKey = copyKey(stamp);
    const bool bCached = !sKey.empty() && placeCachedCopy(sKey, sCopy);
    if (bCached) {
        traceStr("Copie traduite reprise du cache : %s", sCopy.c_str());
    } else {
        // Read whole a moment ago: the translation's own first check would
        // only parse it again.
        iResult = translateFile(m_sPath.c_str(), sCopy.c_str(), i_bJustRead && m_bReadWhole, true);
        if (iResult != XML_RETOUR_OK) return false;
    }
    // A cached copy too: its DTD may have changed since.
    if (validate(sCopy)) {
        // Only a copy of the file as the key saw it, which a change while
        // it was translated would belie.
        if (!bCached && !sKey.empty() && orvane::platform::fileStamp(m_sPath) == stamp) publishCachedCopy(sKey, sCopy);
        iResult = XML_RETOUR_OK;
        m_bTranslated = true;
        return true;
    }
    traceStr("Fichier traduit %s non VALIDE !!!", sCopy.c_str());
    iResult = XML_ERR_FICHIER_TRADUIT_MAL_FORME;
    return false;
}

std::string WorkflowDocument::copyKey(const orvane::platform::FileStamp &i_stamp) const {
    if (translationCacheFolder().empty() || !i_stamp.present) return std::string();
    return orvane::xml::sha256Hex(std::string(kTranslationCacheFormat) +
                                  (m_eKind == Kind::TEMPLATE ? "template " : "source ") + keyField(m_sPath) +
                                  keyField(i_stamp) + keyField(m_bValidation ? "1" : "0") +
                                  Translator::getInstance().settingsRecord());
}

bool WorkflowDocument::validate(const std::string &i_sPath) const {
    if (!m_bValidation) return true;
    orvane::ValidContext context(xmlNewValidCtxt());
    if (!context) {
        traceInt("Validation error: Unable to create validation context: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    std::string sFullPath = i_sPath;
    makeFullPath(sFullPath);
    // The copy stands for this document: its DTD may lie beside either.
    const std::vector<std::string> folders = {orvane::xml::folderOf(sFullPath), orvane::xml::folderOf(m_sPath)};
    orvane::xml::ReadScope scope(folders, {sFullPath});
    orvane::XmlDoc doc =
        orvane::xml::parseFileForWorkflow(sFullPath.c_str(), folders, orvane::xml::ParseSettings::SUBSTITUTED);
    if (!doc) {
        traceInt("Validation error: Unable to parse file: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    if (xmlValidateDocument(context.get(), doc.get()) != 1 || scope.refused()) {
        traceInt("Validation error: Unable to validate file: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    return true;
}

bool WorkflowDocument::transform(const std::string &i_sStylesheet, orvane::platform::OutputFile &io_target,
                                 int i_iMode) const {
    // The value is an XPath string literal, quotes included.
    const char *tabParameters[] = {"mode", i_iMode == 1 ? "\"Expert\"" : "\"Client\"", nullptr};
    std::string sStylesheet = i_sStylesheet;
    makeFullPath(sStylesheet);
    // The template reads beside its translated copy, in Modeles/ and beside
    // the data file; the source's copy reads beside itself and beside the
    // data file it was made from.
    const std::string sDataFolder = orvane::xml::folderOf(m_sPath);
    orvane::xml::Stylesheet stylesheet(sStylesheet.c_str(), {sDataFolder});
    if (!stylesheet.isLoaded()) {
        traceInt("Transformation error: Unable to load stylesheet: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    orvane::XmlDoc source = orvane::xml::parseFileForWorkflow(getTranslatedCopy().c_str(), {sDataFolder},
                                                              orvane::xml::ParseSettings::SUBSTITUTED_WITH_DTD);
    if (!source) {
        trace("Transformation error: Unable to load target file\n");
        if (const char *szMessage = orvane::xml::lastErrorMessage()) trace(szMessage);
        traceInt("Transformation error: Unable to load target file: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    orvane::XmlDoc result = stylesheet.apply(source.get(), tabParameters);
    if (!result) {
        traceInt("Transformation error: Unable to apply stylesheet: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    // Line ends become CR LF on the way out. An empty result writes nothing.
    if (stylesheet.save(result.get(), io_target) == -1) {
        traceInt("Transformation error: Unable to save result: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    return true;
}
