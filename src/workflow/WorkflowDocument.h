// One document of the projection workflow: a source data file or a template
// of the catalogue, with its XML_InfosGenerales header, its work copy in
// Work/ and the translation, validation and transformation it takes part in.
#pragma once

#include <string>

class WorkflowDocument {
public:
    static constexpr int NATURE_SOURCE = 1;
    static constexpr int NATURE_MODELE = 2;

    // A template (or a source whose header is read): always reads the header.
    WorkflowDocument(const std::string &i_sNom, const std::string &i_sRepertoire, bool i_bModele, bool i_bValidation,
                     int *o_pResultat);
    // When both i_szVersion and i_pTypeFichier are given they stand for the
    // header, and the file is not read here.
    WorkflowDocument(const std::string &i_sNom, const std::string &i_sRepertoire, bool i_bModele, bool i_bValidation,
                     const char *i_szVersion, const int *i_pTypeFichier, int *o_pResultat);
    ~WorkflowDocument();
    WorkflowDocument(const WorkflowDocument &) = delete;
    WorkflowDocument &operator=(const WorkflowDocument &) = delete;

    // Writes the translated copy (work stem + current language) and validates it.
    // i_bJustRead: the file has not been touched since this object read its
    // header, in the same call.
    bool traduction(int *o_pResultat, bool i_bJustRead = false);
    // DTD validation of a file; true at once when validation is off.
    bool validation(const std::string &i_sFichier) const;
    // Applies a stylesheet to this document's translated copy and writes the
    // target with CR LF line ends. i_iMode 1 is "Expert", anything else "Client".
    bool transformation(const std::string &i_sFeuilleStyle, const char *i_szFichierCible, int i_iMode) const;
    // Rewrites a file in place with every lone LF stored as CR LF.
    static bool normalisationCRLF(const std::string &i_sFichier);

    std::string getFichierTraduit() const;
    bool isTraductionDisponible() const;
    bool getImage(std::string &o_sImage) const;
    float getVersion() const;
    int getTypeFichier() const { return m_iTypeFichier; }
    int getFormatSortie() const { return m_iFormatSortie; }
    const std::string &getFichier() const { return m_sFichier; }
    const std::string &getRacineTravail() const { return m_sRacineTravail; }
    const std::string &getApplication() const { return m_sApplication; }

private:
    void construire(const std::string &i_sNom, const std::string &i_sRepertoire, bool i_bModele, bool i_bValidation,
                    const char *i_szVersion, const int *i_pTypeFichier, int *o_pResultat);
    bool lectureInfosGenerales(bool i_bModele, bool i_bValidation, int *o_pResultat);

    std::string m_sFichier;
    int m_iNature = 0;
    std::string m_sRacineTravail;
    std::string m_sApplication;
    int m_iFormatSortie = 0;
    int m_iTypeFichier = 0;
    std::string m_sVersion;
    std::string m_sImage;
    bool m_bTraduit = false;
    bool m_bValidation = false;
    // The header was read by the streaming pass, which read the whole file
    // without an error or a warning: the file is well-formed.
    bool m_bLuEnEntier = false;
};
