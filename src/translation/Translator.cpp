/*
 * Loads the translation library and the code page converter, and passes language, dictionary and
 * text requests on to them. The one instance loads both libraries when it is built, but stays
 * unusable until loadFunctions has found every entry point and set m_bInit; the setters refuse
 * work before that. Language, backup languages and dictionaries are forwarded to the library and
 * also noted in text records, which settingsRecord joins into a key for the translation cache.
 * Texts then go through translate, which calls the library only for those that open with a
 * translation code and reuses one member buffer for the answers.
 */
#include "translation/Translator.h"

#include "frame/Paths.h"
#include "frame/Report.h"
#include "frame/Trace.h"
#include "frame/TranslationCache.h"
#include "frame/WorkFolder.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstring>

namespace {

// The French traces of this file are Windows-1252 bytes, like every French
// text of the library: \xE9 is é.
const char kNotLoaded[] = "DLL non charg\xE9"
                          "e";

// The caller picks the function type and nothing checks it against the symbol: a type that differs
// from the library's real signature compiles and goes wrong at the call.
template <typename Function>
Function lookUp(void *i_hLibrary, const char *i_szName) {
    return reinterpret_cast<Function>(orvane::platform::findSymbol(i_hLibrary, i_szName));
}

}  // namespace

Translator::PfnTranslateBufferUTF8 Translator::m_pfnTranslateBufferUTF8 = nullptr;
Translator::PfnSetLanguageID Translator::m_pfnSetLanguageID = nullptr;
Translator::PfnSetBackupLanguages Translator::m_pfnSetBackupLanguages = nullptr;
Translator::PfnAddDicoMapEx Translator::m_pfnAddDicoMapEx = nullptr;

// The static is built on the first call, so the libraries are loaded then; loadFunctions still has
// to be called before the setters accept anything.
Translator &Translator::getInstance() {
    static Translator instance;
    return instance;
}

// Zeroing the whole buffer and setting the used length to 0 establish the rule translate relies
// on: every byte past the last answer is zero.
Translator::Translator() {
    std::memset(m_szBuffer, 0, sizeof m_szBuffer);
    m_uBufferUsed = 0;
    loadLibraries();
}

void Translator::loadLibraries() {
    using namespace orvane::platform;
    const std::string configuration = getConfigurationFile();
    std::string value = iniReadString(kIniSection, "THESAU_LIBRARY", "lexiconLib.so", configuration);
    m_hTranslationLib = loadLibrary(resolveLibraryPath(value));
    // The companions are files of the installation: no output may replace them.
    registerInstallationFile(libraryFileName(m_hTranslationLib));
    // Name and stamp are taken at load time, so the key describes the file that was loaded and not
    // one put in its place later.
    m_sCompanionsRecord =
        keyField(libraryFileName(m_hTranslationLib)) + keyField(fileStamp(libraryFileName(m_hTranslationLib)));
    if (m_hTranslationLib == nullptr) {
        // Without the translation library the converter is not even tried.
        trace(" THESAURUS LIBRARY LOAD ERROR !\n");
        // The converter's handle stays null here, so loadFunctions finds an incomplete set and
        // m_bInit stays false.
        return;
    }
    value =
        iniReadString(kIniSection, "UTF8_CONVERTER_LIBRARY", getModuleDirectory() + "/CharsetBridge.so", configuration);
    m_hConverterLib = loadLibrary(resolveLibraryPath(value));
    registerInstallationFile(libraryFileName(m_hConverterLib));
    m_sCompanionsRecord +=
        keyField(libraryFileName(m_hConverterLib)) + keyField(fileStamp(libraryFileName(m_hConverterLib)));
    if (m_hConverterLib == nullptr) trace(" CharsetBridge LIBRARY LOAD ERROR !\n");
}

// The flags drop first, and the function pointers are cleared with their library because they
// point into code that may no longer be mapped.
Translator::~Translator() {
    m_bLanguageSet = false;
    m_bInit = false;
    if (m_hTranslationLib != nullptr) {
        orvane::platform::freeLibrary(m_hTranslationLib);
        m_hTranslationLib = nullptr;
    }
    m_pfnTranslateBufferUTF8 = nullptr;
    m_pfnSetLanguageID = nullptr;
    m_pfnSetBackupLanguages = nullptr;
    m_pfnAddDicoMapEx = nullptr;
    if (m_hConverterLib != nullptr) {
        orvane::platform::freeLibrary(m_hConverterLib);
        m_hConverterLib = nullptr;
    }
    m_pfnUTF8ToCodepage = nullptr;
    m_pfnCodepageToUTF8 = nullptr;
    m_pfnReleaseString = nullptr;
}

// Succeeds only with the full set of functions from both libraries; the first one missing, in
// table order, is traced and ends the checks before m_bInit is set.
bool Translator::loadFunctions() {
    // Every look-up first, then the checks: a library that is not loaded gives none.
    m_pfnTranslateBufferUTF8 = lookUp<PfnTranslateBufferUTF8>(m_hTranslationLib, ORVANE_TRANSLATE_BUFFER_UTF8_NAME);
    m_pfnSetLanguageID = lookUp<PfnSetLanguageID>(m_hTranslationLib, ORVANE_SET_LANGUAGE_ID_NAME);
    m_pfnSetBackupLanguages = lookUp<PfnSetBackupLanguages>(m_hTranslationLib, ORVANE_SET_BACKUP_LANGUAGES_NAME);
    m_pfnAddDicoMapEx = lookUp<PfnAddDicoMapEx>(m_hTranslationLib, ORVANE_ADD_DICO_MAP_EX_NAME);
    m_pfnUTF8ToCodepage = lookUp<PfnConvert>(m_hConverterLib, ORVANE_UTF8_TO_CODEPAGE_NAME);
    m_pfnCodepageToUTF8 = lookUp<PfnConvert>(m_hConverterLib, ORVANE_CODEPAGE_TO_UTF8_NAME);
    m_pfnReleaseString = lookUp<PfnReleaseString>(m_hConverterLib, ORVANE_RELEASE_STRING_NAME);

    const struct {
        bool present;
        const char *message;
    } checks[] = {
        {m_pfnTranslateBufferUTF8 != nullptr, "Erreur LX_translateBufferUTF8"},
        {m_pfnSetLanguageID != nullptr, "Erreur LX_setLanguageID"},
        {m_pfnSetBackupLanguages != nullptr, "Erreur LX_SetBackupLanguages"},
        {m_pfnAddDicoMapEx != nullptr, "Erreur LX_addDicoMap"},
        {m_pfnUTF8ToCodepage != nullptr, "Erreur m_pfnUTF8ToCodepage"},
        {m_pfnCodepageToUTF8 != nullptr, "Erreur m_pfnCodepageToUTF8"},
        {m_pfnReleaseString != nullptr, "Erreur m_pfnReleaseString"},
    };
    for (const auto &check : checks) {
        if (!check.present) {
            trace(check.message);
            return false;
        }
    }
    m_bInit = true;
    return true;
}

// The two names serve different ends: i_sLanguageId goes to the library, i_sCodePageLanguage
// selects the code page. A refused call returns before any member changes, so the previous
// language stays in force.
int Translator::setLanguage(const std::string &i_sCodePageLanguage, const std::string &i_sLanguageId, bool i_bOption,
                            bool i_bLineFeedCode) {
    if (!m_bInit) {
        trace(kNotLoaded);
        return XML_RETOUR_NOK;
    }
    if (i_sCodePageLanguage.empty() || i_sLanguageId.empty()) {
        trace("PAS DE LANGUE FOURNIE");
        return XML_RETOUR_NOK;
    }
    m_sLanguageId = i_sLanguageId;
    m_sCodePageLanguage = i_sCodePageLanguage;
    // The pointer comes from the member, not the argument, so it outlives this call and holds
    // until the next setLanguage.
    m_pfnSetLanguageID(m_sLanguageId.c_str());
    m_iCodePage = codePageFromLanguage(m_sCodePageLanguage);
    traceInt("Code page = %d", m_iCodePage);
    m_iTranslateOption = i_bOption ? 1 : 0;
    m_bLineFeedCode = i_bLineFeedCode;
    m_bLanguageSet = true;
    trace("C_TradManager::setLanguage return XML_RETOUR_OK\n");
    return XML_RETOUR_OK;
}

int Translator::setBackupLanguage(const std::string &i_sBackupLanguages) {
    if (!m_bInit) {
        trace(kNotLoaded);
        return XML_RETOUR_NOK;
    }
    m_pfnSetBackupLanguages(i_sBackupLanguages.c_str());
    // Replaces the earlier record, whereas dictionaries accumulate in theirs.
    m_sBackupLanguages = keyField(i_sBackupLanguages);
    trace("C_TradManager::setBackupLanguage return XML_RETOUR_OK\n");
    return XML_RETOUR_OK;
}

int Translator::addDictionary(const std::string &i_sRoot, const std::string &i_sName, const std::string &i_sExtension,
                              const std::string &i_sLanguage, bool i_bOption) {
    traceStr(" LX_addDicoMap: %s ", i_sName.c_str());
    if (!m_bInit) {
        trace(kNotLoaded);
        return XML_RETOUR_NOK;
    }
    int added =
        m_pfnAddDicoMapEx(i_sRoot.c_str(), i_sName.c_str(), i_sExtension.c_str(), i_sLanguage.c_str(), i_bOption);
    // The file the lexicon companion reads for these arguments.
    std::string sFile = i_sRoot;
    // With root "/d", name "main" and extension "txt" this gives "/d/main.txt"; a root "/d/" gets
    // no second slash, and an empty extension adds no dot.
    if (!sFile.empty() && sFile.back() != '/') sFile += '/';
    sFile += i_sName;
    if (!i_sExtension.empty()) sFile += '.' + i_sExtension;
    // Written before the result is tested: a dictionary the library refused is recorded too, with
    // "0" for its outcome, and one added twice appears twice.
    m_sDictionariesRecord += keyField(i_sRoot) + keyField(i_sName) + keyField(i_sExtension) + keyField(i_sLanguage) +
                             keyField(i_bOption ? "1" : "0") + keyField(added != 0 ? "1" : "0") +
                             keyField(orvane::platform::fileStamp(sFile));
    traceStr(" Racine du dico : %s ", i_sRoot.c_str());
    traceStr(" Extension du dico : %s ", i_sExtension.c_str());
    traceStr(" Langue du dico : %s ", i_sLanguage.c_str());
    if (added != 0) {
        trace(" \n Ajout du dico a reussi \n");
        return XML_RETOUR_OK;
    }
    trace(" \n Ajout du dico a echoue \n");
    return XML_ERR_DICTIONNAIRE_INACCESSIBLE;
}

int Translator::codePageFromLanguage(const std::string &i_sLanguage) {
    return orvane::windowsCodePageOfLanguage(i_sLanguage);
}

// Input and output may be the same string, hence the address tests before each copy and the
// library call before the output is written.
void Translator::translate(const std::string &i_sInput, std::string &o_sOutput) {
    int position = -1;
    const bool hasCode = findTranslationCode(i_sInput, position);
    if (!m_bInit) {
        trace(kNotLoaded);
        // Without the library a coded text becomes empty, so the raw code does not reach the
        // output; plain text still passes.
        if (hasCode) o_sOutput.clear();
        else if (&o_sOutput != &i_sInput) o_sOutput = i_sInput;
        return;
    }
    if (!hasCode) {
        // The fast path of ordinary text: the library is not called.
        if (&o_sOutput != &i_sInput) o_sOutput = i_sInput;
        return;
    }
    // Only the previous answer and its NUL can be non-zero.
    std::memset(m_szBuffer, 0, std::min(m_uBufferUsed + 1, kBufferSize));
    // The library reads from the '@' on, without the leading white space.
    m_pfnTranslateBufferUTF8(i_sInput.c_str() + position, m_szBuffer, kLibrarySize, m_iTranslateOption);
    const std::size_t length = strnlen(m_szBuffer, kBufferSize);
    // Tells the next call how much to clear; too small a value would leave old bytes behind the
    // new answer.
    m_uBufferUsed = length;

    if (position == 0) {
        o_sOutput.assign(m_szBuffer, length);
    } else {
        // The leading white space is kept less its last character.
        const std::size_t kept = static_cast<std::size_t>(position) - 1;
        // With three blanks before the '@', position is 3 and two blanks are kept; with one blank,
        // none is.
        if (&o_sOutput == &i_sInput) o_sOutput.resize(kept);
        else o_sOutput.assign(i_sInput, 0, kept);
        o_sOutput.append(m_szBuffer, length);
    }
    // Works on the whole output, kept white space included. For "a\nb" the line feed at 1 becomes
    // the three characters @\c and the search resumes at 4, on the "b". Texts without a code
    // returned earlier and keep their line feeds.
    if (m_bLineFeedCode) {
        std::size_t at = 0;
        while ((at = o_sOutput.find('\n', at)) != std::string::npos) {
            o_sOutput.replace(at, 1, "@\\c");
            at += 3;
        }
    }
}

// The companions' record is already made of key fields and goes in as it is; the dictionaries'
// record, whose length varies, is wrapped as one field. A setting that changes translations must
// be added here, or cached results for the old value would match.
std::string Translator::settingsRecord() const {
    return m_sCompanionsRecord + keyField(m_bLanguageSet ? m_sLanguageId : std::string()) +
           keyField(m_sCodePageLanguage) + keyField(std::to_string(m_iTranslateOption)) +
           keyField(m_bLineFeedCode ? "1" : "0") + keyField(m_sBackupLanguages) + keyField(m_sDictionariesRecord);
}

// The leading :: selects the free function; without it the method would call itself endlessly.
bool Translator::reportResult(T_ErrorReport *o_pRapport, int i_iCode) const {
    return ::reportResult(o_pRapport, i_iCode);
}
