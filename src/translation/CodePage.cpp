#include "translation/CodePage.h"

#include "translation/Translator.h"

#include <climits>
#include <cstring>

namespace {

bool convert(Translator::PfnConvert i_pfnConvert, const char *i_pSource, int i_iSourceLength, const char *i_szLanguage,
             char **o_ppBuffer, int *o_pLength) {
    if (o_ppBuffer == nullptr || o_pLength == nullptr) return false;
    *o_ppBuffer = nullptr;
    *o_pLength = 0;
    if (i_iSourceLength == 0) return true;  // nothing to convert, nothing handed out
    if (i_pfnConvert == nullptr || i_pSource == nullptr) return false;
    int length = 0;
    i_pfnConvert(i_pSource, i_iSourceLength, i_szLanguage != nullptr ? i_szLanguage : "", o_ppBuffer, &length);
    *o_pLength = length;
    if (length == 0 || *o_ppBuffer == nullptr) {
        // An empty answer may still come with a buffer: it is the converter's all the same.
        releaseConverted(o_ppBuffer);
        return false;
    }
    return true;
}

}  // namespace

bool codepageToUtf8(const char *i_pSource, int i_iSourceLength, const char *i_szLanguage, char **o_ppBuffer,
                    int *o_pLength) {
    return convert(Translator::getInstance().m_pfnCodepageToUTF8, i_pSource, i_iSourceLength, i_szLanguage, o_ppBuffer,
                   o_pLength);
}

bool utf8ToCodepage(const char *i_pSource, int i_iSourceLength, const char *i_szLanguage, char **o_ppBuffer,
                    int *o_pLength) {
    return convert(Translator::getInstance().m_pfnUTF8ToCodepage, i_pSource, i_iSourceLength, i_szLanguage, o_ppBuffer,
                   o_pLength);
}

bool codepageToUtf8Buffer(const char *i_pSource, int i_iSourceLength, const char *i_szLanguage, char *o_pDestination,
                          int *o_pLength, int i_iDestinationSize) {
    if (o_pLength == nullptr) return false;
    char *buffer = nullptr;
    int length = 0;
    if (!codepageToUtf8(i_pSource, i_iSourceLength, i_szLanguage, &buffer, &length)) return false;
    *o_pLength = length;
    if (length > i_iDestinationSize) {
        // Size 0 is the caller asking how much room it needs.
        releaseConverted(&buffer);
        return i_iDestinationSize == 0;
    }
    if (buffer == nullptr) return false;
    if (o_pDestination == nullptr) {
        releaseConverted(&buffer);
        return false;
    }
    std::memcpy(o_pDestination, buffer, static_cast<std::size_t>(length));  // no NUL is added
    releaseConverted(&buffer);
    return true;
}

void releaseConverted(char **io_ppBuffer) {
    if (io_ppBuffer == nullptr || *io_ppBuffer == nullptr) return;
    Translator::PfnReleaseString release = Translator::getInstance().m_pfnReleaseString;
    if (release != nullptr) release(io_ppBuffer);
    *io_ppBuffer = nullptr;
}

std::size_t wholeUtf8Length(const char *i_pText, std::size_t i_iLength, std::size_t i_iMaximum) {
    if (i_iLength <= i_iMaximum) return i_iLength;
    // A character has at most three bytes after its first: the cut splits
    // one when the first byte of the character it falls in comes before it
    // and announces more bytes than there are before the cut.
    for (std::size_t iBack = 1; iBack <= 3 && iBack <= i_iMaximum; ++iBack) {
        const auto cByte = static_cast<unsigned char>(i_pText[i_iMaximum - iBack]);
        if ((cByte & 0xC0) == 0x80) continue;
        const std::size_t iCharacter = cByte >= 0xF0 ? 4 : cByte >= 0xE0 ? 3 : cByte >= 0xC0 ? 2 : 1;
        const bool bSplit = iCharacter > iBack && (static_cast<unsigned char>(i_pText[i_iMaximum]) & 0xC0) == 0x80;
        return bSplit ? i_iMaximum - iBack : i_iMaximum;
    }
    return i_iMaximum;
}

namespace {

bool isCharacterStart(const char *i_pText, std::size_t i_iLength, std::size_t i_iAt) {
    return i_iAt >= i_iLength || (static_cast<unsigned char>(i_pText[i_iAt]) & 0xC0) != 0x80;
}

// The conversion of the first i_iLength bytes, or false.
bool convertStart(const char *i_pSource, std::size_t i_iLength, const char *i_szLanguage, std::string &o_sConverted) {
    o_sConverted.clear();
    if (i_iLength > static_cast<std::size_t>(INT_MAX)) return false;
    char *pBuffer = nullptr;
    int iLength = 0;
    if (!utf8ToCodepage(i_pSource, static_cast<int>(i_iLength), i_szLanguage, &pBuffer, &iLength)) return false;
    if (pBuffer != nullptr && iLength > 0) o_sConverted.assign(pBuffer, static_cast<std::size_t>(iLength));
    releaseConverted(&pBuffer);
    return !o_sConverted.empty();
}

}  // namespace

bool utf8ToCodepageWithin(const char *i_pSource, std::size_t i_iSourceLength, const char *i_szLanguage,
                          std::size_t i_iMaximum, std::string &o_sConverted) {
    if (!convertStart(i_pSource, i_iSourceLength, i_szLanguage, o_sConverted)) return false;
    if (o_sConverted.size() <= i_iMaximum) return true;
    // The bytes of the code page do not tell where its characters begin (a
    // trail byte of a double-byte character can look like a lead byte), the
    // UTF-8 text does: the longest start of it whose conversion fits is
    // searched for by halves, each start ending with a whole character.
    std::size_t iFits = 0, iTooLong = i_iSourceLength;
    std::string sFitting, sTried;
    while (true) {
        std::size_t iTry = iFits + (iTooLong - iFits) / 2;
        while (iTry > iFits && !isCharacterStart(i_pSource, i_iSourceLength, iTry)) --iTry;
        if (iTry == iFits) {
            iTry = iFits + 1;
            while (iTry < iTooLong && !isCharacterStart(i_pSource, i_iSourceLength, iTry)) ++iTry;
            if (iTry >= iTooLong) break;
        }
        if (convertStart(i_pSource, iTry, i_szLanguage, sTried) && sTried.size() <= i_iMaximum) {
            iFits = iTry;
            sFitting.swap(sTried);
        } else {
            iTooLong = iTry;
        }
    }
    o_sConverted.swap(sFitting);
    return true;
}
