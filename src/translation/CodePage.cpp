#include "translation/CodePage.h"

#include "translation/Translator.h"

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
