// An XSLT stylesheet loaded from its file and applied to documents: the one
// place where the library runs libxslt. The callers choose libxml2's
// defaults for the situation first (xml/Defaults.h), and how a result is
// saved.
#pragma once

#include "platform/Output.h"
#include "xml/Owners.h"

#include <memory>

struct _xsltStylesheet;

namespace orvane::xml {

class Stylesheet {
public:
    // Registers the EXSLT extensions, so that every stylesheet may use them,
    // and loads the file; isLoaded() tells whether it parsed.
    explicit Stylesheet(const char *i_szPath);
    // Frees the stylesheet, then cleans libxslt's globals up (the EXSLT
    // registration with them).
    ~Stylesheet();
    Stylesheet(const Stylesheet &) = delete;
    Stylesheet &operator=(const Stylesheet &) = delete;

    bool isLoaded() const { return m_pStylesheet != nullptr; }

    // The result of the stylesheet applied to the document with libxslt's
    // parameters (name and value texts in alternation, ended by a null; a
    // value is an XPath expression; null for none), or null.
    XmlDoc apply(xmlDocPtr i_pDoc, const char **i_pParameters) const;

    // A result saved with the stylesheet's output settings (method,
    // encoding, indentation) through the writer, as libxslt saves it to a
    // file: nothing at all for a result without content. The bytes
    // written, or -1 when a write failed.
    int save(xmlDocPtr i_pResult, orvane::platform::OutputFile &io_output) const;

private:
    struct Free {
        void operator()(_xsltStylesheet *i_pStylesheet) const;
    };
    std::unique_ptr<_xsltStylesheet, Free> m_pStylesheet;
};

}  // namespace orvane::xml
