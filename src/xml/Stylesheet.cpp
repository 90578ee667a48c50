#include "xml/Stylesheet.h"

#include <libexslt/exslt.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace orvane::xml {

void Stylesheet::Free::operator()(_xsltStylesheet *i_pStylesheet) const { xsltFreeStylesheet(i_pStylesheet); }

Stylesheet::Stylesheet(const char *i_szPath) {
    exsltRegisterAll();
    if (i_szPath != nullptr) m_pStylesheet.reset(xsltParseStylesheetFile(BAD_CAST i_szPath));
}

Stylesheet::~Stylesheet() {
    // The stylesheet's extension data refer to the registered modules: it
    // goes before the clean-up unregisters them.
    m_pStylesheet.reset();
    xsltCleanupGlobals();
}

XmlDoc Stylesheet::apply(xmlDocPtr i_pDoc, const char **i_pParameters) const {
    if (m_pStylesheet == nullptr) return nullptr;
    return XmlDoc(xsltApplyStylesheet(m_pStylesheet.get(), i_pDoc, i_pParameters));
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
