// The projection workflow: the catalogue of templates found in Modeles/,
// the opened source and the sequence of initialisation, opening and
// projection that a host follows.
#pragma once

#include "workflow/WorkflowDocument.h"

#include <orvane/Orvane_lib.h>

#include <memory>

class ProjectionWorkflow {
public:
    static constexpr int NB_MAX_MODELES = 20;
    static constexpr int ETAT_INITIAL = 0;
    static constexpr int ETAT_CATALOGUE_PRET = 1;
    static constexpr int ETAT_SOURCE_OUVERTE = 2;
    static constexpr int ETAT_PROJECTION_FAITE = 3;

    // Created on first use, released when the library is unloaded.
    static ProjectionWorkflow &getInstance();

    // Each answers as the report convention does: 1 for XML_RETOUR_OK with a
    // record, else 0; the code and its message go into the record.
    int initialisation(bool i_bValidation, T_ErrorReport *o_pRapport);
    int ouvertureTraduction(const char *i_szFichierSource, short *o_tabFormats, T_ErrorReport *o_pRapport);
    int ouvertureTraductionEx(const char *i_szFichierSource, short *o_tabFormats, const char *i_szVersion,
                              const int *i_pTypeFichier, T_ErrorReport *o_pRapport);
    int projection(const char *i_szFichierCible, int i_iFormat, int i_iMode, T_ErrorReport *o_pRapport);
    void liberation();

    // True when the path names the open source or its translated copy: a
    // projection that deletes its target first must not be aimed at them.
    bool isCibleInterdite(const char *i_szFichierCible) const;

    int getEtat() const { return m_iEtat; }

    ~ProjectionWorkflow();
    ProjectionWorkflow(const ProjectionWorkflow &) = delete;
    ProjectionWorkflow &operator=(const ProjectionWorkflow &) = delete;

private:
    ProjectionWorkflow() = default;
    int rapport(T_ErrorReport *o_pRapport, int i_iCode) const;
    void fermetureSource();
    void nettoyageTravail() const;

    int m_iEtat = ETAT_INITIAL;
    std::unique_ptr<WorkflowDocument> m_pFichierSource;
    std::unique_ptr<WorkflowDocument> m_tabModeles[NB_MAX_MODELES];
    bool m_bValidation = false;
};
