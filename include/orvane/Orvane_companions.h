/*
 * The contract of the two companion libraries that libOrvane_lib.so loads at
 * run time (ORVANE_Init, ORVANE_InitEx): the translation library and the code
 * page converter. The library resolves these seven functions by name; any
 * shared object exporting them with these signatures can take the place of
 * the shipped lexiconLib.so and CharsetBridge.so.
 *
 * A companion that includes this header gets its own definitions checked
 * against the declarations below by the compiler.
 */
#ifndef ORVANE_ORVANE_COMPANIONS_H
#define ORVANE_ORVANE_COMPANIONS_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The translation library --------------------------------------------- */

/* Writes the translation of i_szSource (UTF-8, NUL-terminated) into
 * o_szBuffer as a NUL-terminated UTF-8 text of at most i_iSize bytes.
 * i_iOption 1: codes that no dictionary knows become empty texts. The
 * library always offers ORVANE_TRANSLATION_BUFFER_SIZE bytes and ignores the
 * answer. */
typedef int ORVANE_TranslateBufferUTF8Fn(const char *i_szSource, char *o_szBuffer, int i_iSize, int i_iOption);
/* Selects the language of later translations. The answer is ignored. */
typedef int ORVANE_SetLanguageIDFn(const char *i_szLanguageId);
/* The fallback languages, as the host passed them. The answer is ignored. */
typedef int ORVANE_SetBackupLanguagesFn(const char *i_szBackupLanguages);
/* Adds the dictionary root/name.extension for a language (empty: the one
 * the file declares); i_bOption true: it replaces every unit known for that
 * language. Answer: non-zero when the dictionary was added. */
typedef int ORVANE_AddDicoMapExFn(const char *i_szRoot, const char *i_szName, const char *i_szExtension,
                                  const char *i_szLanguage, bool i_bOption);

#define ORVANE_TRANSLATE_BUFFER_UTF8_NAME "LX_API_translateBufferUTF8"
#define ORVANE_SET_LANGUAGE_ID_NAME       "LX_API_it_SetLanguageID"
#define ORVANE_SET_BACKUP_LANGUAGES_NAME  "LX_API_it_SetBackupLanguages"
#define ORVANE_ADD_DICO_MAP_EX_NAME       "LX_API_addDicoMapEx"

/* The size of the output buffer handed to the translation library (the
 * library's own buffer has one more byte, which stays a NUL). */
#define ORVANE_TRANSLATION_BUFFER_SIZE 65534

/* A text is translated when, after its leading white space, it begins with
 * '@' and one of these characters (upper case only). "@\c" stands for a line
 * feed; the letters open a code whose unit id follows ("@P12": unit P12). */
#define ORVANE_TRANSLATION_CODE_LETTERS "PTOIULFC\\"

/* ---- The code page converter ----------------------------------------------- */

/* Converts i_iSourceLength bytes between the Windows code page of the
 * language i_szLanguage (from its last two letters) and UTF-8. On success
 * *o_ppBuffer is a buffer of the converter, *o_pLength its length; the
 * caller gives it back through ReleaseString. */
typedef int ORVANE_ConvertFn(const char *i_pSource, int i_iSourceLength, const char *i_szLanguage, char **o_ppBuffer,
                             int *o_pLength);
/* Frees a buffer of the converter and sets *io_ppBuffer to null. */
typedef void ORVANE_ReleaseStringFn(char **io_ppBuffer);

#define ORVANE_UTF8_TO_CODEPAGE_NAME "UTF8ToCodepageLen"
#define ORVANE_CODEPAGE_TO_UTF8_NAME "CodepageToUTF8Len"
#define ORVANE_RELEASE_STRING_NAME   "ReleaseString"

/* The seven functions, as a companion defines them. */
ORVANE_TranslateBufferUTF8Fn LX_API_translateBufferUTF8;
ORVANE_SetLanguageIDFn LX_API_it_SetLanguageID;
ORVANE_SetBackupLanguagesFn LX_API_it_SetBackupLanguages;
ORVANE_AddDicoMapExFn LX_API_addDicoMapEx;
ORVANE_ConvertFn UTF8ToCodepageLen;
ORVANE_ConvertFn CodepageToUTF8Len;
ORVANE_ReleaseStringFn ReleaseString;

#ifdef __cplusplus
}

#include <cstring>
#include <string>

namespace orvane {

// True for the character after '@' that opens a translation code.
inline bool isTranslationCodeLetter(char i_cLetter) {
    return i_cLetter != '\0' && std::strchr(ORVANE_TRANSLATION_CODE_LETTERS, i_cLetter) != nullptr;
}

// The Windows code page of a language, from the last two letters of its
// identifier: the translator traces it and the converter converts with it,
// so both read this one table.
inline int windowsCodePageOfLanguage(const std::string &i_sLanguage) {
    static const struct {
        char letters[3];
        int codePage;
    } kTable[] = {
        {"DE", 1252}, {"EN", 1252}, {"AR", 1256}, {"ZH", 936},  {"HR", 1250}, {"ES", 1252}, {"FA", 1256},
        {"FI", 1252}, {"EL", 1253}, {"HE", 1255}, {"HU", 1250}, {"ID", 1252}, {"JA", 932},  {"NL", 1252},
        {"PL", 1250}, {"PT", 1252}, {"RU", 1251}, {"SL", 1250}, {"SV", 1252}, {"CS", 1250}, {"TH", 874},
        {"TR", 1254}, {"BG", 1251}, {"DA", 1252}, {"LT", 1252}, {"RO", 1250}, {"NO", 1252},
    };
    std::string letters = i_sLanguage.size() > 2 ? i_sLanguage.substr(i_sLanguage.size() - 2) : i_sLanguage;
    // The default C locale upper-cases a to z only.
    for (char &c : letters)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const auto &entry : kTable)
        if (letters == entry.letters) return entry.codePage;
    return 1252;
}

}  // namespace orvane

#endif /* __cplusplus */

#endif /* ORVANE_ORVANE_COMPANIONS_H */
