// The projection workflow: the catalogue of templates found in Modeles/,
// the opened source and the sequence of catalogue, opening and projection
// that a host follows.
#pragma once

#include "frame/WorkFolder.h"
#include "platform/Output.h"
#include "workflow/WorkflowDocument.h"

#include <orvane/Orvane_lib.h>

#include <memory>

class ProjectionWorkflow {
public:
    static constexpr int MAX_TEMPLATES = 20;

    // Created on first use, released when the library is unloaded.
    static ProjectionWorkflow &getInstance();

    // Each answers as the report convention does: 1 for XML_RETOUR_OK with a
    // record, else 0; the code and its message go into the record.

    // Reads the debug switch, builds the catalogue from Modeles/ (the first
    // template of a format, type and version stays) and deletes the work
    // copies of an earlier run.
    int buildCatalogue(bool i_bValidation, T_ErrorReport *o_pReport);
    // Translates the source and every template of its type and version into
    // Work/; o_tabFormats receives the source's type, the number of formats
    // and the formats possible. With both i_szVersion and i_pFileType they
    // stand for the source's header.
    int openForTranslation(const char *i_szSource, short *o_tabFormats, T_ErrorReport *o_pReport);
    int openForTranslation(const char *i_szSource, short *o_tabFormats, const char *i_szVersion, const int *i_pFileType,
                           T_ErrorReport *o_pReport);
    // Writes the open source through the template of the format into the
    // target, which takes the whole result or stays as it was. A target that
    // names the open source, a work copy or a file of the installation is
    // refused.
    int project(const char *i_szTarget, int i_iFormat, int i_iMode, T_ErrorReport *o_pReport);

    ~ProjectionWorkflow();
    ProjectionWorkflow(const ProjectionWorkflow &) = delete;
    ProjectionWorkflow &operator=(const ProjectionWorkflow &) = delete;

private:
    enum class State { INITIAL, CATALOGUE_READY, SOURCE_OPEN, PROJECTED };

    ProjectionWorkflow() = default;
    int report(T_ErrorReport *o_pReport, int i_iCode) const;
    void releaseAll();
    void closeSource();
    OutputRefusal refusalOfTarget(const orvane::platform::OutputTarget &i_target) const;
    int projectSource(const char *i_szTarget, int i_iFormat, int i_iMode, T_ErrorReport *o_pReport);

    State m_eState = State::INITIAL;
    std::unique_ptr<WorkflowDocument> m_pSource;
    std::unique_ptr<WorkflowDocument> m_tabTemplates[MAX_TEMPLATES];
    bool m_bValidation = false;
};
