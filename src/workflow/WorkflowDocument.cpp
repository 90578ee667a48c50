#include "workflow/WorkflowDocument.h"

#include "frame/Paths.h"
#include "frame/Trace.h"
#include "platform/Platform.h"
#include "stream/ParseAndTranslate.h"
#include "translation/Translator.h"
#include "workflow/HeaderScan.h"
#include "xml/Defaults.h"
#include "xml/Errors.h"
#include "xml/Owners.h"
#include "xml/Parse.h"
#include "xml/Stylesheet.h"
#include "xpath/XPathEval.h"
#include "xpath/XPathResult.h"

#include <orvane/Orvane_lib.h>

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdio>
#include <memory>

namespace {

// Every source translates into the same work file, whatever its own name.
const char kRacineSource[] = "XML_tmp_TradSource.trd";

// The C library's upper-casing in the C locale: ASCII letters only.
std::string upperCased(std::string i_sText) {
    for (char &c : i_sText)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return i_sText;
}

struct FileClose {
    void operator()(std::FILE *i_pFile) const { std::fclose(i_pFile); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

}  // namespace

WorkflowDocument::WorkflowDocument(const std::string &i_sNom, const std::string &i_sRepertoire, bool i_bModele,
                                   bool i_bValidation, int *o_pResultat) {
    construire(i_sNom, i_sRepertoire, i_bModele, i_bValidation, nullptr, nullptr, o_pResultat);
}

WorkflowDocument::WorkflowDocument(const std::string &i_sNom, const std::string &i_sRepertoire, bool i_bModele,
                                   bool i_bValidation, const char *i_szVersion, const int *i_pTypeFichier,
                                   int *o_pResultat) {
    construire(i_sNom, i_sRepertoire, i_bModele, i_bValidation, i_szVersion, i_pTypeFichier, o_pResultat);
}

void WorkflowDocument::construire(const std::string &i_sNom, const std::string &i_sRepertoire, bool i_bModele,
                                  bool i_bValidation, const char *i_szVersion, const int *i_pTypeFichier,
                                  int *o_pResultat) {
    int iResultat = XML_RETOUR_NOK;
    m_bValidation = i_bValidation;
    const bool bInfosDonnees = i_szVersion != nullptr && i_pTypeFichier != nullptr;
    if (bInfosDonnees) {
        m_sVersion = i_szVersion;
        m_iTypeFichier = *i_pTypeFichier;
    }
    m_sFichier = i_sRepertoire + i_sNom;
    makeFullPath(m_sFichier);
    // Only the name below Work/ is upper-cased: the directory keeps its real
    // case on a file system that tells cases apart.
    if (i_bModele) {
        m_iNature = NATURE_MODELE;
        m_sRacineTravail = getWorkDirectory() + upperCased(i_sNom + ".");
    } else {
        m_iNature = NATURE_SOURCE;
        m_sRacineTravail = getWorkDirectory() + upperCased(std::string(kRacineSource) + ".");
    }
    bool bLu = true;
    if (!bInfosDonnees) bLu = lectureInfosGenerales(i_bModele, i_bValidation, &iResultat);
    if (bLu) iResultat = XML_RETOUR_OK;
    if (o_pResultat != nullptr) *o_pResultat = iResultat;
}

bool WorkflowDocument::lectureInfosGenerales(bool, bool, int *o_pResultat) {
    traceStr(" -- ouverture XPath de %s", m_sFichier.c_str());
    S_HeaderScan header;
    m_bLuEnEntier = false;
    if (scanHeader(m_sFichier.c_str(), header)) {
        m_bLuEnEntier = true;
        // The values the XPath reads of the tree give, converted the same way.
        auto textOf = [](bool i_bFound, const std::string &i_sText, std::string &o_sValue) {
            o_sValue = orvane::xpath::kDefaultValue;
            return orvane::xpath::stringOfResult(xmlXPathNewString(BAD_CAST(i_bFound ? i_sText.c_str() : "")),
                                                 o_sValue);
        };
        auto numberOf = [](const std::string &i_sText, int *o_pValue) {
            return orvane::xpath::intOfResult(xmlXPathNewFloat(xmlXPathCastStringToNumber(BAD_CAST i_sText.c_str())),
                                              o_pValue);
        };
        bool bComplet = textOf(header.bApplication, header.sApplication, m_sApplication);
        int iValeur = 0;
        bComplet = numberOf(header.sFormatSortie, &iValeur) && bComplet;
        m_iFormatSortie = iValeur;
        iValeur = 0;
        bComplet = numberOf(header.sTypeFichier, &iValeur) && bComplet;
        m_iTypeFichier = iValeur;
        bComplet = textOf(header.bVersion, header.sVersion, m_sVersion) && bComplet;
        std::string sImage;
        if (textOf(header.bImg, header.sImg, sImage) && !sImage.empty()) {
            m_sImage = sImage;
            traceStr(" Image = %s OK", m_sImage.c_str());
        } else if (textOf(header.bIMG, header.sIMG, sImage) && !sImage.empty()) {
            m_sImage = sImage;
            traceStr(" image = %s OK", m_sImage.c_str());
        }
        if (bComplet && m_iTypeFichier != 0) return true;
        *o_pResultat = XML_ERR_FICHIER_MAL_FORME;
        return false;
    }
    // A document the pass does not settle alone: the tree answers.
    orvane::XmlDoc doc = orvane::xml::parseFileForWorkflow(m_sFichier.c_str());
    if (!doc) {
        trace("Ouverture XPath NOK : ");
        trace(m_sFichier.c_str());
        trace("\n");
        *o_pResultat = XML_ERR_OUVERTURE_FICHIER_SOURCE;
        return false;
    }
    orvane::XPathContext context(xmlXPathNewContext(doc.get()));
    if (!context) {
        trace("XPath error: Unable to create XPath context\n");
        *o_pResultat = XML_ERR_OUVERTURE_FICHIER_SOURCE;
        return false;
    }
    bool bComplet = evalXPathString(context.get(), "//XML_InfosGenerales/application/text()", m_sApplication);
    int iValeur = 0;
    bComplet = evalXPathInt(context.get(), "number(//XML_InfosGenerales/formatSortie)", &iValeur) && bComplet;
    m_iFormatSortie = iValeur;
    iValeur = 0;
    bComplet = evalXPathInt(context.get(), "number(//XML_InfosGenerales/typeFichier)", &iValeur) && bComplet;
    m_iTypeFichier = iValeur;
    bComplet = evalXPathString(context.get(), "//XML_InfosGenerales/version/text()", m_sVersion) && bComplet;

    std::string sImage;
    if (evalXPathString(context.get(), "//img/@src", sImage) && !sImage.empty()) {
        m_sImage = sImage;
        traceStr(" Image = %s OK", m_sImage.c_str());
    } else if (evalXPathString(context.get(), "//IMG/@src", sImage) && !sImage.empty()) {
        m_sImage = sImage;
        traceStr(" image = %s OK", m_sImage.c_str());
    }
    context.reset();
    doc.reset();
    if (bComplet && m_iTypeFichier != 0) return true;
    *o_pResultat = XML_ERR_FICHIER_MAL_FORME;
    return false;
}

WorkflowDocument::~WorkflowDocument() {
    traceStr("Destruction de %s", m_sFichier.c_str());
    // With an empty language the stem itself is the source's translated copy.
    if (m_iNature == NATURE_SOURCE && orvane::platform::fileExists(m_sRacineTravail)) {
        traceStr("Suppression de %s", m_sRacineTravail.c_str());
        orvane::platform::deleteFile(m_sRacineTravail);
    }
}

std::string WorkflowDocument::getFichierTraduit() const {
    // The language of the moment, not the one of the construction.
    return m_sRacineTravail + Translator::getInstance().getLanguageId();
}

bool WorkflowDocument::isTraductionDisponible() const {
    return m_bTraduit && orvane::platform::fileExists(getFichierTraduit());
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

bool WorkflowDocument::traduction(int *o_pResultat, bool i_bJustRead) {
    int iIgnore = 0;
    int &iResultat = o_pResultat != nullptr ? *o_pResultat : iIgnore;
    traceStr("Traduction de %s", m_sFichier.c_str());
    iResultat = XML_RETOUR_OK;
    const std::string sTraduit = getFichierTraduit();
    if (orvane::platform::fileExists(sTraduit)) orvane::platform::deleteFile(sTraduit);
    // Read whole a moment ago: the translation's own first check would only
    // parse it again.
    iResultat = parse_and_translate(m_sFichier.c_str(), sTraduit.c_str(), i_bJustRead && m_bLuEnEntier);
    if (iResultat != XML_RETOUR_OK) return false;
    if (validation(sTraduit)) {
        iResultat = XML_RETOUR_OK;
        m_bTraduit = true;
        return true;
    }
    traceStr("Fichier traduit %s non VALIDE !!!", sTraduit.c_str());
    iResultat = XML_ERR_FICHIER_TRADUIT_MAL_FORME;
    return false;
}

bool WorkflowDocument::validation(const std::string &i_sFichier) const {
    if (!m_bValidation) return true;
    orvane::ValidContext context(xmlNewValidCtxt());
    if (!context) {
        traceInt("Validation error: Unable to create validation context: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    std::string sChemin = i_sFichier;
    makeFullPath(sChemin);
    orvane::XmlDoc doc = orvane::xml::parseFileForWorkflow(sChemin.c_str());
    if (!doc) {
        traceInt("Validation error: Unable to parse file: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    if (xmlValidateDocument(context.get(), doc.get()) != 1) {
        traceInt("Validation error: Unable to validate file: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    return true;
}

bool WorkflowDocument::transformation(const std::string &i_sFeuilleStyle, const char *i_szFichierCible,
                                      int i_iMode) const {
    // The value is an XPath string literal, quotes included.
    const char *tabParametres[] = {"mode", i_iMode == 1 ? "\"Expert\"" : "\"Client\"", nullptr};
    // Process-wide, and left so for every later parse.
    orvane::xml::useStylesheetToFileDefaults();

    std::string sFeuille = i_sFeuilleStyle;
    makeFullPath(sFeuille);
    orvane::xml::Stylesheet sheet(sFeuille.c_str());
    if (!sheet.isLoaded()) {
        traceInt("Transformation error: Unable to load stylesheet: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    orvane::XmlDoc source = orvane::xml::parseFileForWorkflow(getFichierTraduit().c_str());
    if (!source) {
        trace("Transformation error: Unable to load target file\n");
        if (const char *szMessage = orvane::xml::lastErrorMessage()) trace(szMessage);
        traceInt("Transformation error: Unable to load target file: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    orvane::XmlDoc result = sheet.apply(source.get(), tabParametres);
    if (!result) {
        traceInt("Transformation error: Unable to apply stylesheet: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    const int iEcrits = sheet.save(result.get(), i_szFichierCible);
    if (iEcrits == -1) {
        traceInt("Transformation error: Unable to save result: %d\n", orvane::xml::lastErrorCode());
        return false;
    }
    // libxslt writes no file at all for an empty result: there are no line
    // ends to mend, and the size check tells the host.
    if (iEcrits == 0 && !orvane::platform::fileExists(i_szFichierCible)) return true;
    return normalisationCRLF(i_szFichierCible);
}

bool WorkflowDocument::normalisationCRLF(const std::string &i_sFichier) {
    File file(orvane::platform::openBinary(i_sFichier, "r+b"));
    if (!file) return false;
    File temporary(std::tmpfile());
    if (!temporary) return false;

    constexpr std::size_t kBloc = 4096;
    unsigned char tabEntree[kBloc];
    unsigned char tabSortie[2 * kBloc];
    // Before the first byte counts as a CR: an LF that opens the file stays alone.
    unsigned char cPrecedent = '\r';
    bool bChange = false;
    std::size_t lus;
    while ((lus = std::fread(tabEntree, 1, kBloc, file.get())) > 0) {
        std::size_t ecrits = 0;
        for (std::size_t i = 0; i < lus; ++i) {
            const unsigned char c = tabEntree[i];
            if (c == '\n' && cPrecedent != '\r') {
                tabSortie[ecrits++] = '\r';
                bChange = true;
            }
            tabSortie[ecrits++] = c;
            cPrecedent = c;
        }
        std::fwrite(tabSortie, 1, ecrits, temporary.get());
    }
    // Nothing to put back when no CR was added: the copy equals the file.
    if (bChange) {
        std::rewind(file.get());
        std::rewind(temporary.get());
        while ((lus = std::fread(tabEntree, 1, kBloc, temporary.get())) > 0) std::fwrite(tabEntree, 1, lus, file.get());
    }
    return true;
}
