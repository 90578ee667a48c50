#include "xml/Stylesheet.h"

#include "xml/Serialize.h"

#include <libexslt/exslt.h>
#include <libxslt/imports.h>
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

int Stylesheet::save(xmlDocPtr i_pResult, orvane::platform::OutputFile &io_output) const {
    if (m_pStylesheet == nullptr || i_pResult == nullptr) return -1;
    if (i_pResult->children == nullptr) return 0;
    // The encoder xsltSaveResultToFile takes: none for UTF-8.
    const xmlChar *pEncoding = nullptr;
    XSLT_GET_IMPORT_PTR(pEncoding, m_pStylesheet.get(), encoding)
    xmlCharEncodingHandlerPtr pEncoder = nullptr;
    if (pEncoding != nullptr) {
        pEncoder = xmlFindCharEncodingHandler(reinterpret_cast<const char *>(pEncoding));
        if (pEncoder != nullptr && xmlStrEqual(BAD_CAST pEncoder->name, BAD_CAST "UTF-8")) pEncoder = nullptr;
    }
    xmlOutputBufferPtr buffer = outputBufferOver(io_output, pEncoder);
    if (buffer == nullptr) return -1;
    xsltSaveResultTo(buffer, i_pResult, m_pStylesheet.get());
    return xmlOutputBufferClose(buffer);
}

}  // namespace orvane::xml
