#include "api/XPathAnswers.h"

#include "frame/Trace.h"
#include "translation/CodePage.h"
#include "translation/Translator.h"
#include "xpath/XPathDocument.h"
#include "xpath/XPathResult.h"

#include <cstring>
#include <string>

namespace orvane::api {
namespace {

// Copies the UTF-8 value into a buffer of i_iSize bytes (at least 1), cut
// to at most i_iSize - 1 bytes and never inside a character, with a NUL
// after it and in the buffer's last byte.
void copyCut(char *o_pBuffer, int i_iSize, const std::string &i_sValue) {
    std::size_t length = wholeUtf8Length(i_sValue.data(), i_sValue.size(), static_cast<std::size_t>(i_iSize - 1));
    std::memcpy(o_pBuffer, i_sValue.data(), length);
    o_pBuffer[length] = '\0';
    o_pBuffer[i_iSize - 1] = '\0';
}

// Replaces the UTF-8 value in the buffer by its conversion into the host's
// code page, cut the same way, to whole characters of the code page; a
// conversion that fails or gives nothing leaves the buffer as it is. False
// without a language.
bool convertForHost(const std::string &i_sValue, char *io_szBuffer, int i_iSize) {
    Translator &manager = Translator::getInstance();
    if (!manager.isLanguageSet()) {
        trace("Conversion error: TradManager init not done\n");
        return false;
    }
    std::string converted;
    if (utf8ToCodepageWithin(i_sValue.data(), i_sValue.size(), manager.getLanguageId().c_str(),
                             static_cast<std::size_t>(i_iSize - 1), converted)) {
        std::memcpy(io_szBuffer, converted.data(), converted.size());
        io_szBuffer[converted.size()] = '\0';
    }
    return true;
}

}  // namespace

int answerInt(XPathDocument *i_pFile, const char *i_szXPath, int *o_pValue) {
    trace("--- ORVANE_XPath_GetInt ---\n");
    if (i_pFile == nullptr || i_szXPath == nullptr || o_pValue == nullptr) return 0;
    return i_pFile->readInt(i_szXPath, o_pValue) ? 1 : 0;
}

int answerJoinedStrings(XPathDocument *i_pFile, const char *i_szXPath, const char *i_szSeparator, char *o_szBuffer,
                        int *io_pSize) {
    trace("ORVANE_XPath_GetStringGenEx Begin\n");
    // A size below 0 cannot describe a buffer: refused like a missing one.
    if (i_pFile == nullptr || i_szXPath == nullptr || i_szSeparator == nullptr || o_szBuffer == nullptr ||
        io_pSize == nullptr || *io_pSize < 0)
        return 0;
    std::string value;
    if (*io_pSize == 0) {
        if (!i_pFile->readJoinedStrings(i_szXPath, i_szSeparator, value, *io_pSize)) return 0;
    } else {
        int size = *io_pSize;
        if (!i_pFile->readJoinedStrings(i_szXPath, i_szSeparator, value, size)) return 0;
        copyCut(o_szBuffer, *io_pSize, value);
    }
    trace("ORVANE_XPath_GetStringGenEx end\n");
    return 1;
}

int answerString(XPathDocument *i_pFile, const char *i_szXPath, char *o_szBuffer, int i_iSize, bool i_bConvert) {
    trace("ORVANE_XPath_GetStringGen Begin\n");
    // A size below 1 leaves no room even for the NUL: refused like a missing buffer.
    if (i_pFile == nullptr || i_szXPath == nullptr || o_szBuffer == nullptr || i_iSize < 1) return 0;
    std::string value = xpath::kDefaultValue;
    if (!i_pFile->readString(i_szXPath, value)) return 0;
    copyCut(o_szBuffer, i_iSize, value);
    int result = 1;
    if (i_bConvert) {
        trace("### Do Traduction ###\n");
        if (!convertForHost(value, o_szBuffer, i_iSize)) result = 0;
    }
    trace("ORVANE_XPath_GetStringGen end\n");
    return result;
}

}  // namespace orvane::api
