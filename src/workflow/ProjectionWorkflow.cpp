#include "workflow/ProjectionWorkflow.h"

#include "frame/Paths.h"
#include "frame/Trace.h"
#include "frame/TranslationCache.h"
#include "frame/WorkFolder.h"
#include "platform/Output.h"
#include "platform/Platform.h"
#include "translation/Translator.h"
#include "xml/Errors.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool hasHeader(const WorkflowDocument &i_document, int i_iFormat, int i_iFileType, float i_fVersion) {
    return i_document.getOutputFormat() == i_iFormat && i_document.getFileType() == i_iFileType &&
           i_document.getVersion() == i_fVersion;
}

}  // namespace

ProjectionWorkflow &ProjectionWorkflow::getInstance() {
    static ProjectionWorkflow instance;
    return instance;
}

ProjectionWorkflow::~ProjectionWorkflow() { releaseAll(); }

int ProjectionWorkflow::report(T_ErrorReport *o_pReport, int i_iCode) const {
    return Translator::getInstance().reportResult(o_pReport, i_iCode) ? 1 : 0;
}

void ProjectionWorkflow::releaseAll() {
    for (auto &templateDocument : m_tabTemplates) templateDocument.reset();
    m_pSource.reset();
    m_eState = State::INITIAL;
    m_bValidation = false;
}

void ProjectionWorkflow::closeSource() { m_pSource.reset(); }

int ProjectionWorkflow::buildCatalogue(bool i_bValidation, T_ErrorReport *o_pReport) {
    trace("C_RunXML::initialisation\n");
    if (o_pReport == nullptr) return 0;
    g_iDebug = readDebugSwitch();
    if (m_eState > State::INITIAL) {
        trace("------- REinitialisation");
        releaseAll();
    }
    // The setting is read again at each catalogue, and the cache cleaned.
    startTranslationCache();

    const std::string sTemplatesDirectory = getModelesDirectory();
    for (const std::string &sName : orvane::platform::listDirectory(sTemplatesDirectory, "*.xsl")) {
        traceStr("\n === Modele XSL %s ", sName.c_str());
        int iResult = XML_RETOUR_NOK;
        auto templateDocument =
            std::make_unique<WorkflowDocument>(sName, sTemplatesDirectory, true, i_bValidation, &iResult);
        if (iResult != XML_RETOUR_OK) continue;

        const int iFormat = templateDocument->getOutputFormat();
        const int iFileType = templateDocument->getFileType();
        const float fVersion = templateDocument->getVersion();
        bool bDuplicate = false;
        for (const auto &present : m_tabTemplates) {
            if (present && hasHeader(*present, iFormat, iFileType, fVersion)) {
                bDuplicate = true;
                break;
            }
        }
        // Of several templates with one format, type and version, the first found stays.
        if (bDuplicate) {
            traceStr(" -- Suppression doublon XSL %s", sName.c_str());
            continue;
        }
        char szHeader[256];
        std::snprintf(szHeader, sizeof szHeader, "type = %d , formatProj = %d, version = %1.1f ", iFileType, iFormat,
                      static_cast<double>(fVersion));
        traceStr("=======> OK (%s)", szHeader);
        // Beyond the last slot the template is left out of the catalogue.
        for (auto &slot : m_tabTemplates) {
            if (!slot) {
                slot = std::move(templateDocument);
                break;
            }
        }
    }
    m_eState = State::CATALOGUE_READY;
    cleanWorkDirectory();
    m_bValidation = i_bValidation;
    trace("C_RunXML::initialisation => return XML_RETOUR_OK\n");
    return report(o_pReport, XML_RETOUR_OK);
}

int ProjectionWorkflow::openForTranslation(const char *i_szSource, short *o_tabFormats, T_ErrorReport *o_pReport) {
    trace("C_RunXML::ouvertureTraduction\n");
    return openForTranslation(i_szSource, o_tabFormats, nullptr, nullptr, o_pReport);
}

int ProjectionWorkflow::openForTranslation(const char *i_szSource, short *o_tabFormats, const char *i_szVersion,
                                           const int *i_pFileType, T_ErrorReport *o_pReport) {
    char szTrace[500];
    std::memset(szTrace, 0, sizeof szTrace);
    // A longer path is cut to the buffer.
    std::snprintf(szTrace, sizeof szTrace, "Ctrl ouverture : i_szFichierSource = %s\n",
                  i_szSource != nullptr ? i_szSource : "(null)");
    trace(szTrace);
    if (m_eState < State::CATALOGUE_READY) {
        trace("ERR SEQ\n");
        return report(o_pReport, XML_RETOUR_NOK);
    }
    // The previous source ends first, whatever the arguments of this call.
    if (m_eState > State::CATALOGUE_READY) {
        trace("--- REOUVERTURE ---\n");
        closeSource();
        m_eState = State::CATALOGUE_READY;
    }
    if (i_szSource == nullptr || o_tabFormats == nullptr || o_pReport == nullptr)
        return report(o_pReport, XML_ERR_PARAMETRE);

    o_tabFormats[1] = 0;
    // A header that cannot be read is not examined here: the translation
    // then fails on its own terms, or no template matches.
    int iResult = XML_RETOUR_NOK;
    m_pSource = std::make_unique<WorkflowDocument>(i_szSource, std::string(), false, m_bValidation, i_szVersion,
                                                   i_pFileType, &iResult);
    o_tabFormats[0] = static_cast<short>(m_pSource->getFileType());

    int iCode = XML_RETOUR_OK;
    if (!m_pSource->translate(&iCode, true)) {
        closeSource();
        return report(o_pReport, iCode);
    }

    const int iFileType = m_pSource->getFileType();
    const float fVersion = m_pSource->getVersion();
    iCode = XML_ERR_AUCUN_FORMAT_POSSIBLE;
    bool bFormatFound = false;
    // Every matching template is translated again, into the language of now.
    for (const auto &templateDocument : m_tabTemplates) {
        if (!templateDocument || templateDocument->getFileType() != iFileType ||
            templateDocument->getVersion() != fVersion)
            continue;
        if (templateDocument->translate(&iCode)) {
            o_tabFormats[2 + o_tabFormats[1]] = static_cast<short>(templateDocument->getOutputFormat());
            ++o_tabFormats[1];
            bFormatFound = true;
        }
    }
    if (bFormatFound) {
        std::memset(szTrace, 0, sizeof szTrace);
        std::snprintf(szTrace, sizeof szTrace, "Type fichier %d\nNb de formats dispo %d\nPremier format possible %d\n",
                      o_tabFormats[0], o_tabFormats[1], o_tabFormats[2]);
        trace(szTrace);
        m_eState = State::SOURCE_OPEN;
        return report(o_pReport, XML_RETOUR_OK);
    }
    closeSource();
    return report(o_pReport, iCode);
}

OutputRefusal ProjectionWorkflow::refusalOfTarget(const orvane::platform::OutputTarget &i_target) const {
    if (!m_pSource) return refusalOf(i_target, {});
    // Every translated copy of the source, whatever its language, is in the run folder.
    return refusalOf(i_target, {m_pSource->getPath()});
}

int ProjectionWorkflow::project(const char *i_szTarget, int i_iFormat, int i_iMode, T_ErrorReport *o_pReport) {
    // Nothing is deleted any more; a target that names the open source, a
    // work copy or a file of the installation is refused all the same.
    if (i_szTarget != nullptr && m_pSource) {
        const OutputRefusal eRefusal = refusalOfTarget(orvane::platform::inspectOutput(i_szTarget));
        if (eRefusal == OutputRefusal::INPUT || eRefusal == OutputRefusal::WORK_COPY) {
            traceStr("Fichier cible %s refuse : source ou copie traduite\n", i_szTarget);
            return report(o_pReport, XML_ERR_PARAMETRE);
        }
        if (eRefusal != OutputRefusal::NONE) {
            traceRefusal(i_szTarget, eRefusal);
            return report(o_pReport, XML_ERR_PARAMETRE);
        }
    }
    if (i_szTarget != nullptr) traceStr("Destruction du fichier %s\n", i_szTarget);
    return projectSource(i_szTarget, i_iFormat, i_iMode, o_pReport);
}

namespace {

// The transformation's own line for a result that cannot be stored: the
// target cannot be staged, written or put in place.
void traceUnsaved() { traceInt("Transformation error: Unable to save result: %d\n", orvane::xml::lastErrorCode()); }

// A template's picture is a file of Modeles/: a reference that would leave
// it (an absolute path, a ".." step) names some other file of the machine.
bool staysInModeles(const std::string &i_sReference) {
    if (i_sReference.empty() || i_sReference[0] == '/') return false;
    std::size_t start = 0;
    while (start <= i_sReference.size()) {
        std::size_t slash = i_sReference.find('/', start);
        if (slash == std::string::npos) slash = i_sReference.size();
        if (i_sReference.compare(start, slash - start, "..") == 0 && slash - start == 2) return false;
        start = slash + 1;
    }
    return true;
}

// The picture goes beside the target like any output: never over an input
// or a file of the installation, a file replaced whole. The host named the
// target, not the picture: a link, a pipe or a device that bears its name
// beside the target is someone else's, never followed, written or waited for.
void copyImage(const std::string &i_sImage, const std::string &i_sTarget) {
    if (!staysInModeles(i_sImage)) {
        traceStr("Image %s non copiee : hors du dossier Modeles\n", i_sImage.c_str());
        return;
    }
    const std::string sFrom = getModelesDirectory() + i_sImage;
    const std::size_t uSlash = i_sTarget.rfind('/');
    const std::string sDirectory = uSlash == std::string::npos ? std::string("./") : i_sTarget.substr(0, uSlash);
    const std::string sTo = sDirectory + "/" + i_sImage;
    const orvane::platform::OutputTarget target = orvane::platform::inspectOutput(sTo);
    using Kind = orvane::platform::OutputTarget::Kind;
    if ((target.kind != Kind::NEW_FILE && target.kind != Kind::FILE) || target.sFile != target.sGiven) {
        traceStr("Image non copiee : %s n'est pas un fichier ordinaire\n", sTo.c_str());
        return;
    }
    const OutputRefusal eRefusal = refusalOf(target, {sFrom, i_sTarget});
    if (eRefusal != OutputRefusal::NONE) {
        traceRefusal(sTo, eRefusal);
        return;
    }
    orvane::platform::OutputFile output;
    if (orvane::platform::fileExists(sFrom) && output.open(target) && orvane::platform::copyInto(sFrom, output))
        output.commit();
}

}  // namespace

int ProjectionWorkflow::projectSource(const char *i_szTarget, int i_iFormat, int i_iMode, T_ErrorReport *o_pReport) {
    trace("C_RunXML::projection\n");
    if (i_szTarget == nullptr || i_iFormat == 0 || o_pReport == nullptr) return report(o_pReport, XML_ERR_PARAMETRE);
    if (m_eState < State::SOURCE_OPEN) {
        trace("ERR SEQ");
        return report(o_pReport, XML_RETOUR_NOK);
    }
    if (!m_pSource->isTranslationAvailable()) {
        trace("C_RunXML::projection => XML_ERR_OUVERTURE_FICHIER_TRADUIT\n");
        return report(o_pReport, XML_ERR_OUVERTURE_FICHIER_TRADUIT);
    }
    bool bCatalogueEmpty = true;
    for (const auto &templateDocument : m_tabTemplates) bCatalogueEmpty = bCatalogueEmpty && !templateDocument;
    if (bCatalogueEmpty) {
        trace("C_RunXML::projection => XML_ERR_AUCUN_FORMAT_POSSIBLE\n");
        return report(o_pReport, XML_ERR_AUCUN_FORMAT_POSSIBLE);
    }
    // Whether its translation succeeded at the opening is not asked.
    const WorkflowDocument *pTemplate = nullptr;
    for (const auto &templateDocument : m_tabTemplates) {
        if (templateDocument &&
            hasHeader(*templateDocument, i_iFormat, m_pSource->getFileType(), m_pSource->getVersion())) {
            pTemplate = templateDocument.get();
            break;
        }
    }
    if (pTemplate == nullptr) {
        trace("C_RunXML::projection => XML_ERR_FORMAT_CHOISI_NON_SOUTENU\n");
        return report(o_pReport, XML_ERR_FORMAT_CHOISI_NON_SOUTENU);
    }

    const std::string sStylesheet = pTemplate->getTranslatedCopy();
    traceStr("Xsl choisi: %s", sStylesheet.c_str());
    // The result is staged, with CR LF line ends, and only a whole and
    // non-empty one takes the target's place.
    orvane::platform::OutputFile output(orvane::platform::LineEnds::NORMALISED);
    if (!output.open(orvane::platform::inspectOutput(i_szTarget))) {
        traceUnsaved();
        return report(o_pReport, XML_ERR_CREATION_FICHIER_CIBLE);
    }
    if (!m_pSource->transform(sStylesheet, output, i_iMode)) {
        trace("ERREUR PROJECTION !!!");
        return report(o_pReport, output.failed() ? XML_ERR_CREATION_FICHIER_CIBLE : XML_ERR_PROJECTION_INTERNE);
    }
    trace("proj ok");
    if (!output.finish()) {
        traceUnsaved();
        return report(o_pReport, XML_ERR_CREATION_FICHIER_CIBLE);
    }

    // The picture that the output refers to goes beside the target; a copy
    // that fails (a missing picture, say) does not fail the projection.
    std::string sImage;
    if (pTemplate->getImage(sImage)) copyImage(sImage, i_szTarget);

    const std::uint64_t uSize = output.stagedSize();
    if (uSize == 0) {
        traceInt("Erreur Fichier cible g\xE9n\xE9r\xE9 de taille = %d", 0);
        return report(o_pReport, XML_ERR_CREATION_FICHIER_CIBLE);
    }
    if (!output.commit()) {
        traceUnsaved();
        return report(o_pReport, XML_ERR_CREATION_FICHIER_CIBLE);
    }
    m_eState = State::PROJECTED;
    return report(o_pReport, XML_RETOUR_OK);
}
