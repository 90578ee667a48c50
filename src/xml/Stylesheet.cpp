/*
 * Loads an XSLT stylesheet, applies it to documents and saves the results, with libxslt confined
 * at each stage. The constructor builds the list of readable folders and parses under a ReadScope;
 * apply opens a new scope over the same list and adds libxslt's security callbacks, because a
 * transform can also write files or use the network. A refusal during either stage discards what
 * was produced. save then encodes a result through the output writer.
 */
#include "xml/Stylesheet.h"

#include "frame/Paths.h"
#include "xml/ReadPolicy.h"
#include "xml/Serialize.h"

#include <libexslt/exslt.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace orvane::xml {
namespace {

// Owning the preferences and the context through these deleters lets apply return early at any
// step without leaking them.
struct SecurityPrefsFree {
    void operator()(xsltSecurityPrefsPtr i_pPrefs) const { xsltFreeSecurityPrefs(i_pPrefs); }
};
struct TransformContextFree {
    void operator()(xsltTransformContextPtr i_pContext) const { xsltFreeTransformContext(i_pContext); }
};

// For libxslt the answer 0 forbids the access and 1 allows it. A null path is traced as an empty
// text, since a null must not reach %s.
int refuseWrite(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char *i_szPath) {
    refuse("Refused: the stylesheet writes '%s'\n", i_szPath != nullptr ? i_szPath : "");
    return 0;
}

int refuseFolder(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char *i_szPath) {
    refuse("Refused: the stylesheet makes the folder '%s'\n", i_szPath != nullptr ? i_szPath : "");
    return 0;
}

int refuseNetwork(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char *i_szUri) {
    refuse("Refused: the stylesheet reaches the network ('%s')\n", i_szUri != nullptr ? i_szUri : "");
    return 0;
}

// document() of a local file: the folders of the read scope in force, as
// the entity loader, which then reads the file, checks them too.
int checkRead(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char *i_szPath) {
    const ReadScope *scope = ReadScope::current();
    // Without a scope in force nothing can be read: the test fails closed.
    if (i_szPath != nullptr && scope != nullptr && scope->holdsPath(i_szPath)) return 1;
    refuse("Refused: the stylesheet reads '%s', outside the folders it may read\n",
           i_szPath != nullptr ? i_szPath : "");
    return 0;
}

}  // namespace

void Stylesheet::Free::operator()(_xsltStylesheet *i_pStylesheet) const { xsltFreeStylesheet(i_pStylesheet); }

Stylesheet::Stylesheet(const char *i_szPath, const std::vector<std::string> &i_vFolders) {
    // Repeated for each object, because the destructor of an earlier one has unregistered the
    // modules.
    exsltRegisterAll();
    if (i_szPath == nullptr) return;
    m_vFolders.push_back(folderOf(i_szPath));
    m_vFolders.push_back(getModelesDirectory());
    for (const std::string &sFolder : i_vFolders)
        if (!sFolder.empty()) m_vFolders.push_back(sFolder);
    // The scope has to exist before the parse, as xsl:import and xsl:include are read while the
    // stylesheet is being parsed.
    ReadScope scope(m_vFolders, {i_szPath});
    m_pStylesheet.reset(xsltParseStylesheetFile(BAD_CAST i_szPath));
    // A parse may succeed although something was refused on the way. Dropping the stylesheet then
    // makes isLoaded() answer false.
    if (scope.refused()) m_pStylesheet.reset();
}

Stylesheet::~Stylesheet() {
    // The stylesheet's extension data refer to the registered modules: it
    // goes before the clean-up unregisters them.
    m_pStylesheet.reset();
    // These globals belong to the process, not to this object, so the clean-up also affects any
    // other user of libxslt.
    xsltCleanupGlobals();
}

XmlDoc Stylesheet::apply(xmlDocPtr i_pDoc, const char **i_pParameters) const {
    if (m_pStylesheet == nullptr || i_pDoc == nullptr) return nullptr;
    // Declared before the context, hence destroyed after it: the context keeps a plain pointer to
    // these preferences and does not own them.
    std::unique_ptr<xsltSecurityPrefs, SecurityPrefsFree> prefs(xsltNewSecurityPrefs());
    if (prefs == nullptr) return nullptr;
    // If one callback cannot be installed the transform is not started, so it never runs with only
    // part of the checks.
    if (xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_READ_FILE, checkRead) != 0 ||
        xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_WRITE_FILE, refuseWrite) != 0 ||
        xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_CREATE_DIRECTORY, refuseFolder) != 0 ||
        xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_READ_NETWORK, refuseNetwork) != 0 ||
        xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_WRITE_NETWORK, refuseNetwork) != 0)
        return nullptr;
    std::unique_ptr<xsltTransformContext, TransformContextFree> context(
        xsltNewTransformContext(m_pStylesheet.get(), i_pDoc));
    if (context == nullptr || xsltSetCtxtSecurityPrefs(prefs.get(), context.get()) != 0) return nullptr;
    // Opened before the transform because checkRead looks the current scope up while the transform
    // runs.
    ReadScope scope(m_vFolders);
    // The prepared context must be passed here: given null, libxslt would create its own, without
    // these preferences.
    XmlDoc result(xsltApplyStylesheetUser(m_pStylesheet.get(), i_pDoc, i_pParameters, nullptr, nullptr, context.get()));
    // A refusal that libxslt itself would not count as an error (an entity
    // of a document that document() reads) fails the application too.
    if (scope.refused()) return nullptr;
    return result;
}

int Stylesheet::save(xmlDocPtr i_pResult, orvane::platform::OutputFile &io_output) const {
    if (m_pStylesheet == nullptr || i_pResult == nullptr) return -1;
    // An empty result counts as 0 bytes written, not as a failure, and no buffer is opened for it.
    if (i_pResult->children == nullptr) return 0;
    // The encoder xsltSaveResultToFile takes: none for UTF-8.
    const xmlChar *pEncoding = nullptr;
    // The macro searches the stylesheet and then its imports, and keeps the first encoding set. A
    // main stylesheet that names none thus takes the one of an imported stylesheet.
    XSLT_GET_IMPORT_PTR(pEncoding, m_pStylesheet.get(), encoding)
    xmlCharEncodingHandlerPtr pEncoder = nullptr;
    if (pEncoding != nullptr) {
        pEncoder = xmlFindCharEncodingHandler(reinterpret_cast<const char *>(pEncoding));
        // The handler's name is compared, not the text in the stylesheet, so that "utf-8" in lower
        // case also ends up without an encoder.
        if (pEncoder != nullptr && xmlStrEqual(BAD_CAST pEncoder->name, BAD_CAST "UTF-8")) pEncoder = nullptr;
    }
    xmlOutputBufferPtr buffer = outputBufferOver(io_output, pEncoder);
    if (buffer == nullptr) return -1;
    xsltSaveResultTo(buffer, i_pResult, m_pStylesheet.get());
    // The answer comes from the close, which flushes the remaining bytes and knows of any failed
    // write.
    return xmlOutputBufferClose(buffer);
}

}  // namespace orvane::xml
