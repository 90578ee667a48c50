// A translation and code page companion for the benchmarks: every coded text
// becomes the same short text, so that the time measured is the library's and
// not a dictionary's. The converter functions copy the bytes unchanged (the
// benchmark values are ASCII).
#include <orvane/Orvane_companions.h>

#include <cstdlib>
#include <cstring>

namespace {
// Exports C entry points that stand in for a translator and a code page converter. No call stores
// anything, so the language and dictionary set-up calls have no effect on look-ups and may come in
// any order. Ownership is the one link between calls: a buffer made by either converter is malloc
// memory that ReleaseString frees.
const char kTranslation[] = "Texte traduit";
}

extern "C" {

__attribute__((visibility("default"))) int LX_API_translateBufferUTF8(const char *, char *o_szBuffer, int i_iSize,
                                                                      int) {
    if (o_szBuffer == nullptr || i_iSize <= 0) return 0;
    size_t n = sizeof kTranslation - 1;
    // Keeps one byte for the terminator: a size of 14 takes all 13 characters, 6 gives "Texte", 1
    // an empty string. A shortened text still returns 1.
    if (n >= static_cast<size_t>(i_iSize)) n = static_cast<size_t>(i_iSize) - 1;
    memcpy(o_szBuffer, kTranslation, n);
    o_szBuffer[n] = '\0';
    return 1;
}

__attribute__((visibility("default"))) int LX_API_it_SetLanguageID(const char *) { return 1; }
__attribute__((visibility("default"))) int LX_API_it_SetBackupLanguages(const char *) { return 1; }
__attribute__((visibility("default"))) int LX_API_addDicoMapEx(const char *, const char *, const char *, const char *,
                                                               bool) {
    return 1;
}

// Empty input counts as failure, like a null pointer or a failed allocation; each returns 0 and
// leaves both outputs untouched.
static int copyText(const char *i_pSource, int i_iLength, char **o_ppBuffer, int *o_pLength) {
    if (i_pSource == nullptr || i_iLength <= 0 || o_ppBuffer == nullptr || o_pLength == nullptr) return 0;
    // Widened before adding 1, so that the largest int cannot overflow.
    char *buffer = static_cast<char *>(malloc(static_cast<size_t>(i_iLength) + 1));
    if (buffer == nullptr) return 0;
    memcpy(buffer, i_pSource, static_cast<size_t>(i_iLength));
    // The terminator is not counted in the length handed back.
    buffer[i_iLength] = '\0';
    *o_ppBuffer = buffer;
    *o_pLength = i_iLength;
    return 1;
}

__attribute__((visibility("default"))) int CodepageToUTF8Len(const char *i_pSource, int i_iLength, const char *,
                                                             char **o_ppBuffer, int *o_pLength) {
    return copyText(i_pSource, i_iLength, o_ppBuffer, o_pLength);
}

__attribute__((visibility("default"))) int UTF8ToCodepageLen(const char *i_pSource, int i_iLength, const char *,
                                                             char **o_ppBuffer, int *o_pLength) {
    return copyText(i_pSource, i_iLength, o_ppBuffer, o_pLength);
}

__attribute__((visibility("default"))) void ReleaseString(char **io_ppBuffer) {
    if (io_ppBuffer != nullptr) {
        // free accepts null, and clearing the caller's pointer makes a repeated release harmless.
        free(*io_ppBuffer);
        *io_ppBuffer = nullptr;
    }
}
}
