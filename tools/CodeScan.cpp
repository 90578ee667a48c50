#include "tools/CodeScan.h"

#include <orvane/Orvane_companions.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane::tool {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// The letter after '@' that opens a code with an id ("@\c" is a line feed).
bool isCodeLetter(char c) { return c != '\\' && isTranslationCodeLetter(c); }
bool isIdentifier(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

// Where a text stands while it is read: only a text that begins with a code
// (after its leading white space) is kept, the others are passed over.
enum class TextState { BLANK, AT_SIGN, KEPT, PASSED };

// An open element's name as the parser gives it: strings of the parser's
// dictionary, which live as long as the parse.
struct OpenElement {
    const xmlChar *prefix;
    const xmlChar *local;
};

// What one scan carries through the parser's callbacks (in the context's
// _private: the callbacks get the context itself, which libxml2's own
// handlers for the DTD and the entities need). No path is built until a code
// is found.
struct ScanState {
    const std::function<void(const CodeUse &)> *onCode = nullptr;
    std::vector<OpenElement> path;
    TextState textState = TextState::BLANK;
    std::string text;  // the text since the last flush point, once it may begin with a code
};

ScanState &stateOf(void *i_pContext) {
    return *static_cast<ScanState *>(static_cast<xmlParserCtxt *>(i_pContext)->_private);
}

void appendName(std::string &io_text, const xmlChar *i_pPrefix, const xmlChar *i_pLocal) {
    if (i_pPrefix != nullptr) io_text.append(reinterpret_cast<const char *>(i_pPrefix)).push_back(':');
    io_text.append(reinterpret_cast<const char *>(i_pLocal));
}

std::string elementPath(const ScanState &i_state) {
    std::string path;
    for (const OpenElement &element : i_state.path) appendName(path.append("/"), element.prefix, element.local);
    return path.empty() ? "/" : path;
}

void emit(ScanState &io_state, const std::string &i_text, const std::string &i_location) {
    for (const CodeUse &use : codesOfText(i_text, i_location)) (*io_state.onCode)(use);
}

void flush(ScanState &io_state) {
    if (io_state.textState == TextState::KEPT) emit(io_state, io_state.text, elementPath(io_state));
    io_state.textState = TextState::BLANK;
    io_state.text.clear();
}

// The library copies the attributes of xsl: elements as they are.
bool isXslName(const xmlChar *i_pPrefix, const xmlChar *i_pLocal) {
    if (i_pPrefix != nullptr) return std::strcmp(reinterpret_cast<const char *>(i_pPrefix), "xsl") == 0;
    return std::strncmp(reinterpret_cast<const char *>(i_pLocal), "xsl:", 4) == 0;
}

void onStartElement(void *i_pContext, const xmlChar *i_pLocal, const xmlChar *i_pPrefix, const xmlChar *, int,
                    const xmlChar **, int i_iAttributes, int, const xmlChar **i_ppAttributes) {
    ScanState &state = stateOf(i_pContext);
    flush(state);
    state.path.push_back({i_pPrefix, i_pLocal});
    if (isXslName(i_pPrefix, i_pLocal)) return;
    for (int i = 0; i < i_iAttributes; ++i) {
        const xmlChar **attribute = i_ppAttributes + 5 * i;  // local name, prefix, URI, value, end of value
        const char *value = reinterpret_cast<const char *>(attribute[3]);
        const std::size_t length = static_cast<std::size_t>(attribute[4] - attribute[3]);
        if (!beginsWithCode(value, length)) continue;
        std::string location = elementPath(state) + "/@";
        appendName(location, attribute[1], attribute[0]);
        emit(state, std::string(value, length), location);
    }
}

void onEndElement(void *i_pContext, const xmlChar *, const xmlChar *, const xmlChar *) {
    ScanState &state = stateOf(i_pContext);
    flush(state);
    if (!state.path.empty()) state.path.pop_back();
}

void onCharacters(void *i_pContext, const xmlChar *i_pBytes, int i_iLength) {
    ScanState &state = stateOf(i_pContext);
    const char *bytes = reinterpret_cast<const char *>(i_pBytes);
    const char *end = bytes + i_iLength;
    // The text may come in several pieces: its beginning is read across them.
    while (bytes < end && state.textState != TextState::KEPT) {
        if (state.textState == TextState::PASSED) return;
        const char c = *bytes;
        if (state.textState == TextState::BLANK) {
            if (!isBlank(c)) state.textState = c == '@' ? TextState::AT_SIGN : TextState::PASSED;
            ++bytes;
            continue;
        }
        // After the '@': a code letter opens a code, which the whole text is read for.
        if (!isTranslationCodeLetter(c)) {
            state.textState = TextState::PASSED;
            return;
        }
        state.textState = TextState::KEPT;
        state.text = "@";
    }
    state.text.append(bytes, static_cast<std::size_t>(end - bytes));
}

// CDATA sections and comments end a text and are not translated themselves.
void onFlushPoint(void *i_pContext, const xmlChar *, int) { flush(stateOf(i_pContext)); }
void onComment(void *i_pContext, const xmlChar *) { flush(stateOf(i_pContext)); }

xmlSAXHandler scanHandler() {
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElementNs = onStartElement;
    handler.endElementNs = onEndElement;
    handler.characters = onCharacters;
    handler.cdataBlock = onFlushPoint;
    handler.ignorableWhitespace = onFlushPoint;
    handler.comment = onComment;
    return handler;
}

}  // namespace

bool beginsWithCode(const char *i_pText, std::size_t i_length) {
    std::size_t i = 0;
    while (i < i_length && isBlank(i_pText[i])) ++i;
    return i + 1 < i_length && i_pText[i] == '@' && isTranslationCodeLetter(i_pText[i + 1]);
}

bool beginsWithCode(const std::string &i_text) { return beginsWithCode(i_text.data(), i_text.size()); }

std::vector<CodeUse> codesOfText(const std::string &i_text, const std::string &i_location) {
    std::vector<CodeUse> uses;
    for (std::size_t at = i_text.find('@'); at != std::string::npos; at = i_text.find('@', at + 1)) {
        if (at + 1 >= i_text.size() || !isCodeLetter(i_text[at + 1])) continue;
        std::size_t end = at + 2;
        while (end < i_text.size() && isIdentifier(i_text[end])) ++end;
        if (end - at < 3) continue;  // "@P" alone is plain text
        CodeUse use;
        use.token = i_text.substr(at, end - at);
        // A full stop or a dash after a code belongs to the sentence.
        std::size_t idEnd = end;
        while (idEnd - at > 2 && (i_text[idEnd - 1] == '.' || i_text[idEnd - 1] == '-')) --idEnd;
        use.id = i_text.substr(at + 1, idEnd - at - 1);
        use.location = i_location;
        uses.push_back(std::move(use));
        at = end - 1;
    }
    return uses;
}

bool scanCodes(const std::string &i_path, const std::function<void(const CodeUse &)> &i_onCode, XmlError &o_error) {
    ScanState state;
    state.onCode = &i_onCode;
    return streamDocument(i_path, nullptr, scanHandler(), &state, o_error);
}

bool scanCodesInMemory(const std::string &i_bytes, const std::function<void(const CodeUse &)> &i_onCode,
                       XmlError &o_error) {
    ScanState state;
    state.onCode = &i_onCode;
    return streamDocument("standard input", &i_bytes, scanHandler(), &state, o_error);
}

bool mayHoldCodes(const char *i_pBytes, std::size_t i_length) {
    const char *end = i_pBytes + i_length;
    for (const char *at = i_pBytes; at < end;) {
        at = static_cast<const char *>(std::memchr(at, '@', static_cast<std::size_t>(end - at)));
        if (at == nullptr) return false;
        if (at + 1 < end && isCodeLetter(at[1])) return true;
        ++at;
    }
    return false;
}

bool fileMayHoldCodes(const std::string &i_path) {
    int fd = ::open(i_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    // On the stack: a large block from the heap right after a large tree was
    // freed would have glibc merge that tree's blocks first.
    char block[1 << 16];
    block[0] = '\0';  // the last byte of the block before: a code may start there
    bool found = false;
    while (!found) {
        ssize_t got = ::read(fd, block + 1, sizeof block - 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        found = mayHoldCodes(block, static_cast<std::size_t>(got) + 1);
        block[0] = block[got];
    }
    ::close(fd);
    return found;
}

bool naturalLess(const std::string &i_left, const std::string &i_right) {
    std::size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < i_left.size() && j < i_right.size()) {
        if (digit(i_left[i]) && digit(i_right[j])) {
            std::size_t ie = i, je = j;
            while (ie < i_left.size() && digit(i_left[ie])) ++ie;
            while (je < i_right.size() && digit(i_right[je])) ++je;
            // Numbers compare by value: by length without leading zeros, then digit by digit.
            std::size_t is = i, js = j;
            while (is + 1 < ie && i_left[is] == '0') ++is;
            while (js + 1 < je && i_right[js] == '0') ++js;
            if (ie - is != je - js) return ie - is < je - js;
            int order = i_left.compare(is, ie - is, i_right, js, je - js);
            if (order != 0) return order < 0;
            i = ie;
            j = je;
        } else {
            if (i_left[i] != i_right[j]) return i_left[i] < i_right[j];
            ++i;
            ++j;
        }
    }
    if (i_left.size() - i != i_right.size() - j) return i_left.size() - i < i_right.size() - j;
    return i_left < i_right;
}

}  // namespace orvane::tool
