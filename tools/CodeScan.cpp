#include "tools/CodeScan.h"

#include <orvane/Orvane_companions.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orvane::tool {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// The letter after '@' that opens a code with an id ("@\c" is a line feed).
bool isCodeLetter(char c) { return c != '\\' && isTranslationCodeLetter(c); }
bool isIdentifier(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

// What one scan carries through the parser's callbacks (in the context's
// _private: the callbacks get the context itself, which libxml2's own
// handlers for the DTD and the entities need).
struct ScanState {
    const std::function<void(const CodeUse &)> *onCode = nullptr;
    std::vector<std::string> path;  // qualified names of the open elements
    std::string text;               // character data since the last flush point
};

ScanState &stateOf(void *i_pContext) {
    return *static_cast<ScanState *>(static_cast<xmlParserCtxt *>(i_pContext)->_private);
}

std::string elementPath(const ScanState &i_state) {
    std::string path;
    for (const std::string &name : i_state.path) path += "/" + name;
    return path.empty() ? "/" : path;
}

void emit(ScanState &io_state, const std::string &i_text, const std::string &i_location) {
    if (!beginsWithCode(i_text)) return;
    for (const CodeUse &use : codesOfText(i_text, i_location)) (*io_state.onCode)(use);
}

void flush(ScanState &io_state) {
    if (io_state.text.empty()) return;
    emit(io_state, io_state.text, elementPath(io_state));
    io_state.text.clear();
}

std::string nameOf(const xmlChar *i_pPrefix, const xmlChar *i_pLocal) {
    std::string name = reinterpret_cast<const char *>(i_pLocal);
    if (i_pPrefix != nullptr) name = reinterpret_cast<const char *>(i_pPrefix) + (":" + name);
    return name;
}

void onStartElement(void *i_pContext, const xmlChar *i_pLocal, const xmlChar *i_pPrefix, const xmlChar *, int,
                    const xmlChar **, int i_iAttributes, int, const xmlChar **i_ppAttributes) {
    ScanState &state = stateOf(i_pContext);
    flush(state);
    state.path.push_back(nameOf(i_pPrefix, i_pLocal));
    // The library copies the attributes of xsl: elements as they are.
    if (state.path.back().compare(0, 4, "xsl:") == 0) return;
    const std::string element = elementPath(state);
    for (int i = 0; i < i_iAttributes; ++i) {
        const xmlChar **attribute = i_ppAttributes + 5 * i;  // local name, prefix, URI, value, end of value
        std::string value(reinterpret_cast<const char *>(attribute[3]),
                          static_cast<std::size_t>(attribute[4] - attribute[3]));
        emit(state, value, element + "/@" + nameOf(attribute[1], attribute[0]));
    }
}

void onEndElement(void *i_pContext, const xmlChar *, const xmlChar *, const xmlChar *) {
    ScanState &state = stateOf(i_pContext);
    flush(state);
    if (!state.path.empty()) state.path.pop_back();
}

void onCharacters(void *i_pContext, const xmlChar *i_pBytes, int i_iLength) {
    stateOf(i_pContext).text.append(reinterpret_cast<const char *>(i_pBytes), static_cast<std::size_t>(i_iLength));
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

bool beginsWithCode(const std::string &i_text) {
    std::size_t i = 0;
    while (i < i_text.size() && isBlank(i_text[i])) ++i;
    return i + 1 < i_text.size() && i_text[i] == '@' && isTranslationCodeLetter(i_text[i + 1]);
}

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
    std::string block(1 << 20, '\0');
    char last = '\0';  // a code may start at the end of one block
    bool found = false;
    while (!found) {
        ssize_t got = ::read(fd, &block[1], block.size() - 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        block[0] = last;
        found = mayHoldCodes(block.data(), static_cast<std::size_t>(got) + 1);
        last = block[static_cast<std::size_t>(got)];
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
