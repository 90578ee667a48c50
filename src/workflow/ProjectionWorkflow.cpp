#include "workflow/ProjectionWorkflow.h"

#include "frame/Paths.h"
#include "frame/Trace.h"
#include "platform/Platform.h"
#include "translation/Translator.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool memesInfos(const WorkflowDocument &i_a, int i_iFormat, int i_iType, float i_fVersion) {
    return i_a.getFormatSortie() == i_iFormat && i_a.getTypeFichier() == i_iType && i_a.getVersion() == i_fVersion;
}

}  // namespace

ProjectionWorkflow &ProjectionWorkflow::getInstance() {
    static ProjectionWorkflow instance;
    return instance;
}

ProjectionWorkflow::~ProjectionWorkflow() { liberation(); }

int ProjectionWorkflow::rapport(T_ErrorReport *o_pRapport, int i_iCode) const {
    return Translator::getInstance().reportResult(o_pRapport, i_iCode) ? 1 : 0;
}

void ProjectionWorkflow::liberation() {
    for (auto &modele : m_tabModeles) modele.reset();
    m_pFichierSource.reset();
    m_iEtat = ETAT_INITIAL;
    m_bValidation = false;
}

void ProjectionWorkflow::fermetureSource() { m_pFichierSource.reset(); }

void ProjectionWorkflow::nettoyageTravail() const {
    const std::string sTravail = getWorkDirectory();
    // Translated templates first, then translated sources.
    for (const char *szMotif : {"*.xsl.*", "*.trd.*"})
        for (const std::string &sNom : orvane::platform::listDirectory(sTravail, szMotif))
            orvane::platform::deleteFile(sTravail + sNom);
}

int ProjectionWorkflow::initialisation(bool i_bValidation, T_ErrorReport *o_pRapport) {
    trace("C_RunXML::initialisation\n");
    if (o_pRapport == nullptr) return 0;
    g_iDebug = readDebugSwitch();
    if (m_iEtat > ETAT_INITIAL) {
        trace("------- REinitialisation");
        liberation();
        m_iEtat = ETAT_INITIAL;
    }

    const std::string sModeles = getModelesDirectory();
    for (const std::string &sNom : orvane::platform::listDirectory(sModeles, "*.xsl")) {
        traceStr("\n === Modele XSL %s ", sNom.c_str());
        int iResultat = XML_RETOUR_NOK;
        auto modele = std::make_unique<WorkflowDocument>(sNom, sModeles, true, i_bValidation, &iResultat);
        if (iResultat != XML_RETOUR_OK) continue;

        const int iFormat = modele->getFormatSortie();
        const int iType = modele->getTypeFichier();
        const float fVersion = modele->getVersion();
        bool bDoublon = false;
        for (const auto &present : m_tabModeles) {
            if (present && memesInfos(*present, iFormat, iType, fVersion)) {
                bDoublon = true;
                break;
            }
        }
        // Of several templates with one format, type and version, the first found stays.
        if (bDoublon) {
            traceStr(" -- Suppression doublon XSL %s", sNom.c_str());
            continue;
        }
        char szInfos[256];
        std::snprintf(szInfos, sizeof szInfos, "type = %d , formatProj = %d, version = %1.1f ", iType, iFormat,
                      static_cast<double>(fVersion));
        traceStr("=======> OK (%s)", szInfos);
        // Beyond the last slot the template is left out of the catalogue.
        for (auto &slot : m_tabModeles) {
            if (!slot) {
                slot = std::move(modele);
                break;
            }
        }
    }
    m_iEtat = ETAT_CATALOGUE_PRET;
    nettoyageTravail();
    m_bValidation = i_bValidation;
    trace("C_RunXML::initialisation => return XML_RETOUR_OK\n");
    return rapport(o_pRapport, XML_RETOUR_OK);
}

int ProjectionWorkflow::ouvertureTraduction(const char *i_szFichierSource, short *o_tabFormats,
                                            T_ErrorReport *o_pRapport) {
    trace("C_RunXML::ouvertureTraduction\n");
    return ouvertureTraductionEx(i_szFichierSource, o_tabFormats, nullptr, nullptr, o_pRapport);
}

int ProjectionWorkflow::ouvertureTraductionEx(const char *i_szFichierSource, short *o_tabFormats,
                                              const char *i_szVersion, const int *i_pTypeFichier,
                                              T_ErrorReport *o_pRapport) {
    char szTrace[500];
    std::memset(szTrace, 0, sizeof szTrace);
    // A longer path is cut to the buffer.
    std::snprintf(szTrace, sizeof szTrace, "Ctrl ouverture : i_szFichierSource = %s\n",
                  i_szFichierSource != nullptr ? i_szFichierSource : "(null)");
    trace(szTrace);
    if (m_iEtat < ETAT_CATALOGUE_PRET) {
        trace("ERR SEQ\n");
        return rapport(o_pRapport, XML_RETOUR_NOK);
    }
    // The previous source ends first, whatever the arguments of this call.
    if (m_iEtat > ETAT_CATALOGUE_PRET) {
        trace("--- REOUVERTURE ---\n");
        fermetureSource();
        m_iEtat = ETAT_CATALOGUE_PRET;
    }
    if (i_szFichierSource == nullptr || o_tabFormats == nullptr || o_pRapport == nullptr)
        return rapport(o_pRapport, XML_ERR_PARAMETRE);

    o_tabFormats[1] = 0;
    // A header that cannot be read is not examined here: the translation
    // then fails on its own terms, or no template matches.
    int iResultat = XML_RETOUR_NOK;
    m_pFichierSource = std::make_unique<WorkflowDocument>(i_szFichierSource, std::string(), false, m_bValidation,
                                                          i_szVersion, i_pTypeFichier, &iResultat);
    o_tabFormats[0] = static_cast<short>(m_pFichierSource->getTypeFichier());

    int iCode = XML_RETOUR_OK;
    if (!m_pFichierSource->traduction(&iCode, true)) {
        fermetureSource();
        return rapport(o_pRapport, iCode);
    }

    const int iType = m_pFichierSource->getTypeFichier();
    const float fVersion = m_pFichierSource->getVersion();
    iCode = XML_ERR_AUCUN_FORMAT_POSSIBLE;
    bool bFormatTrouve = false;
    // Every matching template is translated again, into the language of now.
    for (const auto &modele : m_tabModeles) {
        if (!modele || modele->getTypeFichier() != iType || modele->getVersion() != fVersion) continue;
        if (modele->traduction(&iCode)) {
            o_tabFormats[2 + o_tabFormats[1]] = static_cast<short>(modele->getFormatSortie());
            ++o_tabFormats[1];
            bFormatTrouve = true;
        }
    }
    if (bFormatTrouve) {
        std::memset(szTrace, 0, sizeof szTrace);
        std::snprintf(szTrace, sizeof szTrace, "Type fichier %d\nNb de formats dispo %d\nPremier format possible %d\n",
                      o_tabFormats[0], o_tabFormats[1], o_tabFormats[2]);
        trace(szTrace);
        m_iEtat = ETAT_SOURCE_OUVERTE;
        return rapport(o_pRapport, XML_RETOUR_OK);
    }
    fermetureSource();
    return rapport(o_pRapport, iCode);
}

bool ProjectionWorkflow::isCibleInterdite(const char *i_szFichierCible) const {
    if (i_szFichierCible == nullptr || !m_pFichierSource) return false;
    const std::string sCible = i_szFichierCible;
    std::string sCibleComplete;
    const bool bComplete = orvane::platform::fullPathName(sCible, sCibleComplete);
    // Every translated copy of the source, whatever its language, begins with its work stem.
    std::string sRacine;
    if (bComplete && orvane::platform::fullPathName(m_pFichierSource->getRacineTravail(), sRacine) &&
        sCibleComplete.compare(0, sRacine.size(), sRacine) == 0)
        return true;
    for (const std::string &sProtege : {m_pFichierSource->getFichier(), m_pFichierSource->getFichierTraduit()}) {
        std::string sProtegeComplet;
        if (bComplete && orvane::platform::fullPathName(sProtege, sProtegeComplet) && sProtegeComplet == sCibleComplete)
            return true;
        // Another name of the same file: a link, or a path through a link.
        if (orvane::platform::sameFile(sCible, sProtege)) return true;
    }
    return false;
}

int ProjectionWorkflow::projection(const char *i_szFichierCible, int i_iFormat, int i_iMode,
                                   T_ErrorReport *o_pRapport) {
    trace("C_RunXML::projection\n");
    if (i_szFichierCible == nullptr || i_iFormat == 0 || o_pRapport == nullptr)
        return rapport(o_pRapport, XML_ERR_PARAMETRE);
    if (m_iEtat < ETAT_SOURCE_OUVERTE) {
        trace("ERR SEQ");
        return rapport(o_pRapport, XML_RETOUR_NOK);
    }
    if (!m_pFichierSource->isTraductionDisponible()) {
        trace("C_RunXML::projection => XML_ERR_OUVERTURE_FICHIER_TRADUIT\n");
        return rapport(o_pRapport, XML_ERR_OUVERTURE_FICHIER_TRADUIT);
    }
    bool bCatalogueVide = true;
    for (const auto &modele : m_tabModeles) bCatalogueVide = bCatalogueVide && !modele;
    if (bCatalogueVide) {
        trace("C_RunXML::projection => XML_ERR_AUCUN_FORMAT_POSSIBLE\n");
        return rapport(o_pRapport, XML_ERR_AUCUN_FORMAT_POSSIBLE);
    }
    // Whether its translation succeeded at the opening is not asked.
    const WorkflowDocument *pModele = nullptr;
    for (const auto &modele : m_tabModeles) {
        if (modele &&
            memesInfos(*modele, i_iFormat, m_pFichierSource->getTypeFichier(), m_pFichierSource->getVersion())) {
            pModele = modele.get();
            break;
        }
    }
    if (pModele == nullptr) {
        trace("C_RunXML::projection => XML_ERR_FORMAT_CHOISI_NON_SOUTENU\n");
        return rapport(o_pRapport, XML_ERR_FORMAT_CHOISI_NON_SOUTENU);
    }

    const std::string sFeuille = pModele->getFichierTraduit();
    traceStr("Xsl choisi: %s", sFeuille.c_str());
    if (!m_pFichierSource->transformation(sFeuille, i_szFichierCible, i_iMode)) {
        trace("ERREUR PROJECTION !!!");
        return rapport(o_pRapport, XML_ERR_PROJECTION_INTERNE);
    }
    trace("proj ok");

    // The picture that the output refers to goes beside the target; a copy
    // that fails (a missing picture, say) does not fail the projection.
    std::string sImage;
    if (pModele->getImage(sImage)) {
        const std::string sCible = i_szFichierCible;
        const std::size_t uSlash = sCible.rfind('/');
        const std::string sRepertoire = uSlash == std::string::npos ? std::string("./") : sCible.substr(0, uSlash);
        orvane::platform::copyFile(getModelesDirectory() + sImage, sRepertoire + "/" + sImage);
    }

    std::uint64_t uTaille = 0;
    if (!orvane::platform::fileSize(i_szFichierCible, uTaille)) uTaille = 0;
    if (uTaille != 0) {
        m_iEtat = ETAT_PROJECTION_FAITE;
        return rapport(o_pRapport, XML_RETOUR_OK);
    }
    traceInt("Erreur Fichier cible g\xE9n\xE9r\xE9 de taille = %d", static_cast<int>(uTaille & 0xFFFFFFFFu));
    return rapport(o_pRapport, XML_ERR_CREATION_FICHIER_CIBLE);
}
