// An XSLT stylesheet loaded from its file and applied to documents: the one
// place where the library runs libxslt. A stylesheet may write no file, make
// no folder and reach no network; it may read (document(), xsl:import,
// xsl:include, the external entities of what it reads) only files at or
// under its own folder, the folders its caller names (the data file's) and
// Modeles/. Anything else fails its load or its application, traced with
// the URI it named. The callers choose how a result is saved.
#pragma once

#include "platform/Output.h"
#include "xml/Owners.h"

#include <memory>
#include <string>
#include <vector>

struct _xsltStylesheet;

namespace orvane::xml {

class Stylesheet {
public:
    // Registers the EXSLT extensions, so that every stylesheet may use them,
    // and loads the file; isLoaded() tells whether it parsed. i_vFolders:
    // the folders it may read besides its own and Modeles/ (empty strings
    // are left out).
    Stylesheet(const char *i_szPath, const std::vector<std::string> &i_vFolders);
    // Frees the stylesheet, then cleans libxslt's globals up (the EXSLT
    // registration with them).
    ~Stylesheet();
    Stylesheet(const Stylesheet &) = delete;
    Stylesheet &operator=(const Stylesheet &) = delete;

    bool isLoaded() const { return m_pStylesheet != nullptr; }

    // The result of the stylesheet applied to the document with libxslt's
    // parameters (name and value texts in alternation, ended by a null; a
    // value is an XPath expression; null for none), or null, also when the
    // stylesheet tried something it may not do.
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
    std::vector<std::string> m_vFolders;  // every folder it may read
};

}  // namespace orvane::xml
