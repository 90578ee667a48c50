#include "Xliff.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace lexicon {
namespace {

struct ReaderFree {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};
struct CharFree {
    void operator()(xmlChar *text) const { xmlFree(text); }
};

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~FileDescriptor() {
        if (m_descriptor >= 0) close(m_descriptor);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// The options fix every choice that libxml2 would otherwise take from its
// process-wide defaults, which the library changes for its own documents:
// entity references are not expanded, no external subset is loaded and
// nothing is validated, so a dictionary never makes the parser open another
// file nor blow a text up.
constexpr int kReaderOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// The parser's messages about a dictionary go nowhere: neither to standard
// error nor to a handler that the host or the library set for its own parses.
void ignoreError(void *, xmlErrorPtr) {}

// The names the collector looks for, taken from the reader's dictionary:
// the reader gives every element name from that dictionary, so a name is
// recognised by its address.
struct Names {
    explicit Names(xmlTextReaderPtr reader)
        : xliff(intern(reader, "xliff")), file(intern(reader, "file")), transUnit(intern(reader, "trans-unit")),
          unit(intern(reader, "unit")), segment(intern(reader, "segment")), ignorable(intern(reader, "ignorable")),
          target(intern(reader, "target")), source(intern(reader, "source")) {}
    static const xmlChar *intern(xmlTextReaderPtr reader, const char *name) {
        return xmlTextReaderConstString(reader, reinterpret_cast<const xmlChar *>(name));
    }
    const xmlChar *xliff, *file, *transUnit, *unit, *segment, *ignorable, *target, *source;
    bool complete() const { return xliff && file && transUnit && unit && segment && ignorable && target && source; }
};

// The value of an attribute without a namespace, as xmlGetNoNsProp gives it,
// without a copy when the value is one text (as it nearly always is).
void readAttribute(const xmlNode *element, const char *name, std::string &value) {
    const xmlAttr *attribute = xmlHasNsProp(element, reinterpret_cast<const xmlChar *>(name), nullptr);
    if (attribute == nullptr) {
        value.clear();
    } else if (attribute->type == XML_ATTRIBUTE_NODE && attribute->children != nullptr &&
               attribute->children->next == nullptr && attribute->children->type == XML_TEXT_NODE &&
               attribute->children->content != nullptr) {
        value.assign(reinterpret_cast<const char *>(attribute->children->content));
    } else {
        std::unique_ptr<xmlChar, CharFree> copy(xmlGetNoNsProp(element, reinterpret_cast<const xmlChar *>(name)));
        value.assign(copy ? reinterpret_cast<const char *>(copy.get()) : "");
    }
}

// Follows the elements that make units as the reader meets them and hands
// each unit to the sink when its end tag is read. Elements are known by
// their local name, whatever their namespace.
class UnitCollector {
public:
    UnitCollector(const Names &names, const UnitSink &sink) : m_names(names), m_sink(sink) {}

    // At a start tag; false when the root element is not xliff.
    bool element(const xmlNode *element, int depth, bool empty);
    // At an end tag (or just after an empty element) at this depth.
    void end(int depth);
    // Text or CDATA, white space included.
    void text(const xmlNode *text) {
        if (m_capture != nullptr && text->content != nullptr)
            m_capture->append(reinterpret_cast<const char *>(text->content));
    }
    bool sawRoot() const { return m_sawRoot; }

private:
    // What an open element stands for; elements that stand for nothing are
    // not followed.
    enum class Role { File, TransUnit, Unit, Part, Target, Source };
    struct Open {
        Role role;
        int depth;
    };

    void openUnit(const xmlNode *element, Role role, int depth) {
        m_open.push_back({role, depth});
        readAttribute(element, "id", m_id);
        m_text.clear();
        openHolder();
    }
    // A trans-unit, or a segment or ignorable of a unit: the element whose
    // first target, else first source, gives the text.
    void openHolder() {
        m_hasTarget = m_hasSource = false;
        m_target.clear();
        m_source.clear();
    }
    const std::string &holderText() const { return m_hasTarget ? m_target : m_source; }
    void emit(const std::string &text) {
        if (!m_id.empty()) m_sink(m_languages.back(), m_id, text);
    }

    const Names &m_names;
    const UnitSink &m_sink;
    bool m_sawRoot = false;
    std::vector<Open> m_open;
    std::vector<std::string> m_languages;  // of the root, then of each open file
    std::string m_id;
    std::string m_text;  // of a 2.x unit, its parts so far
    bool m_hasTarget = false;
    bool m_hasSource = false;
    std::string m_target;
    std::string m_source;
    std::string *m_capture = nullptr;  // the text being read, inside a target or a source
};

bool UnitCollector::element(const xmlNode *element, int depth, bool empty) {
    const xmlChar *name = element->name;
    if (!m_sawRoot) {
        if (name != m_names.xliff) return false;
        m_sawRoot = true;
        m_languages.emplace_back();
        readAttribute(element, "trgLang", m_languages.back());  // XLIFF 2.x names it once, on the root
        return true;
    }
    if (m_capture != nullptr) return true;  // an inline element: only its text counts
    const Open *parent = m_open.empty() ? nullptr : &m_open.back();
    const bool child = parent != nullptr && depth == parent->depth + 1;
    if (parent != nullptr && (parent->role == Role::TransUnit || parent->role == Role::Part)) {
        if (!child) return true;
        if (name == m_names.target && !m_hasTarget) {
            m_hasTarget = true;
            m_capture = &m_target;
            m_open.push_back({Role::Target, depth});
        } else if (name == m_names.source && !m_hasSource && !m_hasTarget) {
            m_hasSource = true;
            m_capture = &m_source;
            m_open.push_back({Role::Source, depth});
        }
    } else if (parent != nullptr && parent->role == Role::Unit) {
        if (child && (name == m_names.segment || name == m_names.ignorable)) {
            m_open.push_back({Role::Part, depth});
            openHolder();
        }
    } else if (name == m_names.file) {
        // XLIFF 1.2 names the language of each file.
        std::string language;
        readAttribute(element, "target-language", language);
        m_languages.push_back(language.empty() ? m_languages.back() : language);
        m_open.push_back({Role::File, depth});
    } else if (name == m_names.transUnit) {
        openUnit(element, Role::TransUnit, depth);
    } else if (name == m_names.unit) {
        openUnit(element, Role::Unit, depth);
    }
    if (empty) end(depth);
    return true;
}

void UnitCollector::end(int depth) {
    if (m_open.empty() || m_open.back().depth != depth) return;
    const Role role = m_open.back().role;
    m_open.pop_back();
    switch (role) {
    case Role::Target:
    case Role::Source:
        m_capture = nullptr;
        break;
    case Role::Part:
        m_text += holderText();
        break;
    case Role::TransUnit:
        emit(holderText());
        break;
    case Role::Unit:
        emit(m_text);
        break;
    case Role::File:
        m_languages.pop_back();
        break;
    }
}

}  // namespace

bool readXliff(const std::string &path, const UnitSink &sink) {
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return false;
    xmlInitParser();
    // The reader reads the descriptor as it goes and frees each element once
    // passed: memory stays flat whatever the size of the file.
    std::unique_ptr<xmlTextReader, ReaderFree> reader(
        xmlReaderForFd(file.get(), path.c_str(), nullptr, kReaderOptions));
    if (!reader) return false;
    xmlTextReaderSetStructuredErrorHandler(reader.get(), ignoreError, nullptr);
    const Names names(reader.get());
    if (!names.complete()) return false;
    UnitCollector units(names, sink);
    int status;
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        // The node's own type, rather than xmlTextReaderNodeType, which looks
        // up xml:space through every ancestor of each run of white space.
        const xmlNode *node = xmlTextReaderCurrentNode(reader.get());
        switch (node->type) {
        case XML_ELEMENT_NODE:
            if (xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_END_ELEMENT) {
                units.end(xmlTextReaderDepth(reader.get()));
            } else if (!units.element(node, xmlTextReaderDepth(reader.get()),
                                      xmlTextReaderIsEmptyElement(reader.get()) == 1)) {
                return false;
            }
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            units.text(node);
            break;
        default:
            break;  // entity references are not expanded: they give no text
        }
    }
    return status == 0 && units.sawRoot();
}

}  // namespace lexicon
