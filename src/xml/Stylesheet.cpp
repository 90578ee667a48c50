#include "xml/Stylesheet.h"

#include "frame/Paths.h"
#include "xml/ReadPolicy.h"

#include <libexslt/exslt.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace orvane::xml {

void Stylesheet::Free::operator()(_xsltStylesheet *i_pStylesheet) const { xsltFreeStylesheet(i_pStylesheet); }

Stylesheet::Stylesheet(const char *i_szPath, const std::vector<std::string> &i_vFolders) {
    exsltRegisterAll();
    if (i_szPath == nullptr) return;
    m_vFolders.push_back(folderOf(i_szPath));
    m_vFolders.push_back(getModelesDirectory());
    for (const std::string &sFolder : i_vFolders)
        if (!sFolder.empty()) m_vFolders.push_back(sFolder);
    ReadScope scope(m_vFolders, {i_szPath});
    m_pStylesheet.reset(xsltParseStylesheetFile(BAD_CAST i_szPath));
    if (scope.refused()) m_pStylesheet.reset();
}

Stylesheet::~Stylesheet() {
    // The stylesheet's extension data refer to the registered modules: it
    // goes before the clean-up unregisters them.
    m_pStylesheet.reset();
    xsltCleanupGlobals();
}

XmlDoc Stylesheet::apply(xmlDocPtr i_pDoc, const char **i_pParameters) const {
    if (m_pStylesheet == nullptr || i_pDoc == nullptr) return nullptr;
    ReadScope scope(m_vFolders);
    XmlDoc result(xsltApplyStylesheet(m_pStylesheet.get(), i_pDoc, i_pParameters));
    // A document that document() could not read would only come out empty:
    // the application fails with it.
    if (scope.refused()) return nullptr;
    return result;
}

int Stylesheet::save(xmlDocPtr i_pResult, std::FILE *io_pFile) const {
    if (m_pStylesheet == nullptr || i_pResult == nullptr || io_pFile == nullptr) return -1;
    return xsltSaveResultToFile(io_pFile, i_pResult, m_pStylesheet.get());
}

int Stylesheet::save(xmlDocPtr i_pResult, const char *i_szPath) const {
    if (m_pStylesheet == nullptr || i_pResult == nullptr || i_szPath == nullptr) return -1;
    return xsltSaveResultToFilename(i_szPath, i_pResult, m_pStylesheet.get(), 0);
}

}  // namespace orvane::xml
