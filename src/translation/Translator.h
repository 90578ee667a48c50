// The single gateway to the two companion libraries: the translation library
// (language, backup languages, dictionaries, one string at a time) and the
// code page converter.
#pragma once

#include <orvane/Orvane_companions.h>
#include <orvane/Orvane_lib.h>

#include <cstddef>
#include <string>

class Translator {
public:
    // The companions' functions (include/orvane/Orvane_companions.h).
    using PfnTranslateBufferUTF8 = ORVANE_TranslateBufferUTF8Fn *;
    using PfnSetLanguageID = ORVANE_SetLanguageIDFn *;
    using PfnSetBackupLanguages = ORVANE_SetBackupLanguagesFn *;
    using PfnAddDicoMapEx = ORVANE_AddDicoMapExFn *;
    using PfnConvert = ORVANE_ConvertFn *;
    using PfnReleaseString = ORVANE_ReleaseStringFn *;

    // The output buffer handed to the translation library; its last byte is
    // never offered, so every answer stays terminated.
    static constexpr std::size_t kBufferSize = 65535;
    static constexpr int kLibrarySize = ORVANE_TRANSLATION_BUFFER_SIZE;

    // Created on the first call (which loads both libraries), the same object afterwards.
    static Translator &getInstance();

    bool loadFunctions();
    int setLanguage(const std::string &i_sCodePageLanguage, const std::string &i_sLanguageId, bool i_bOption,
                    bool i_bLineFeedCode);
    int setBackupLanguage(const std::string &i_sBackupLanguages);
    int addDictionary(const std::string &i_sRoot, const std::string &i_sName, const std::string &i_sExtension,
                      const std::string &i_sLanguage, bool i_bOption);
    // The output always receives the result: the input itself when it holds no code.
    void translate(const std::string &i_sInput, std::string &o_sOutput);

    const std::string &getLanguageId() const { return m_sLanguageId; }
    bool isLanguageSet() const { return m_bLanguageSet; }
    int getCodePage() const { return m_iCodePage; }

    static bool findTranslationCode(const std::string &i_sInput, int &o_iPosition) {
        return findTranslationCode(i_sInput.data(), i_sInput.size(), o_iPosition);
    }
    // The same on bytes that need not be a string: the serializers ask it of
    // every text and attribute value before they copy one.
    static bool findTranslationCode(const char *i_pInput, std::size_t i_iSize, int &o_iPosition) {
        o_iPosition = -1;
        std::size_t i = 0;
        while (i < i_iSize && isBlank(i_pInput[i])) ++i;
        if (i_iSize - i < 2 || i_pInput[i] != '@' || !isCodeLetter(i_pInput[i + 1])) return false;
        o_iPosition = static_cast<int>(i);
        return true;
    }
    // True when translate() would hand the text back as it is and say
    // nothing: both libraries are loaded and the text holds no code. Most
    // texts are such, and the callers write them without a copy or a call.
    bool passesAsItIs(const char *i_pText, std::size_t i_iLength) const {
        int iPosition = 0;
        return m_bInit && !findTranslationCode(i_pText, i_iLength, iPosition);
    }
    static int codePageFromLanguage(const std::string &i_sLanguage);
    bool reportResult(T_ErrorReport *o_pRapport, int i_iCode) const;
    // What a translation of now depends on besides the text, as the
    // translation cache's key fields: the companions' files as they were
    // loaded, the language and its options, the backup languages last
    // forwarded and every dictionary forwarded, in order, with its file as
    // it was then.
    std::string settingsRecord() const;

    virtual ~Translator();
    Translator(const Translator &) = delete;
    Translator &operator=(const Translator &) = delete;

private:
    Translator();
    void loadLibraries();

    // White space as the default C locale classifies it.
    static bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    // The letter after '@' that opens a translation code (upper case only).
    static bool isCodeLetter(char c) { return orvane::isTranslationCodeLetter(c); }

    void *m_hTranslationLib = nullptr;
    int m_iCodePage = 0;
    int m_iTranslateOption = 0;
    bool m_bLineFeedCode = false;
    std::string m_sLanguageId;
    std::string m_sCodePageLanguage;
    bool m_bLanguageSet = false;
    bool m_bInit = false;
    char m_szBuffer[kBufferSize];
    // Length of the library's last answer: the bytes past its NUL are still
    // zero, so clearing up to and including it is the same as clearing all.
    std::size_t m_uBufferUsed = kBufferSize;
    void *m_hConverterLib = nullptr;
    std::string m_sCompanionsRecord;
    std::string m_sBackupLanguages;
    std::string m_sDictionariesRecord;

public:
    PfnConvert m_pfnUTF8ToCodepage = nullptr;
    PfnConvert m_pfnCodepageToUTF8 = nullptr;
    PfnReleaseString m_pfnReleaseString = nullptr;

private:
    // Class-wide: one translation library per process.
    static PfnTranslateBufferUTF8 m_pfnTranslateBufferUTF8;
    static PfnSetLanguageID m_pfnSetLanguageID;
    static PfnSetBackupLanguages m_pfnSetBackupLanguages;
    static PfnAddDicoMapEx m_pfnAddDicoMapEx;
};
