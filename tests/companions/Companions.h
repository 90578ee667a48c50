// The two shipped companions, loaded from the build's staging folder the way
// the library loads them: by path, their functions looked up by name.
#pragma once

#include "support/TestSupport.h"

#include <orvane/Orvane_companions.h>

#include <dlfcn.h>

#include <string>

namespace orvane::test {

// Loads a shared library in a constructor, looks up its functions by name and unloads it in the
// destructor. A failed load or lookup leaves null pointers and reports nothing, so callers check
// complete() before anything else. The call helpers operator() and convert() go through those
// pointers unchecked and turn the C buffers into strings. The pointers are good only while the
// object that holds the handle lives.
struct Lexicon {
    ORVANE_TranslateBufferUTF8Fn *translate = nullptr;
    ORVANE_SetLanguageIDFn *setLanguage = nullptr;
    ORVANE_SetBackupLanguagesFn *setBackupLanguages = nullptr;
    ORVANE_AddDicoMapExFn *addDico = nullptr;

    Lexicon() {
        // RTLD_NOW makes an unresolved symbol fail here instead of at the first call; RTLD_LOCAL
        // keeps the symbols out of the global scope, so they are reached through this handle.
        m_handle = dlopen((stageDir() + "/lexiconLib.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr) return;
        translate = reinterpret_cast<decltype(translate)>(dlsym(m_handle, ORVANE_TRANSLATE_BUFFER_UTF8_NAME));
        setLanguage = reinterpret_cast<decltype(setLanguage)>(dlsym(m_handle, ORVANE_SET_LANGUAGE_ID_NAME));
        setBackupLanguages =
            reinterpret_cast<decltype(setBackupLanguages)>(dlsym(m_handle, ORVANE_SET_BACKUP_LANGUAGES_NAME));
        addDico = reinterpret_cast<decltype(addDico)>(dlsym(m_handle, ORVANE_ADD_DICO_MAP_EX_NAME));
    }
    ~Lexicon() {
        if (m_handle != nullptr) dlclose(m_handle);
    }
    bool complete() const { return translate && setLanguage && setBackupLanguages && addDico; }
    // The translation of a text into an output of `size` bytes.
    std::string operator()(const std::string &source, int option = 0, int size = 65534) const {
        // The '#' fill shows a missing terminator: find() then gives npos and the result keeps the
        // whole buffer, marks included.
        std::string output(static_cast<std::size_t>(size), '#');
        translate(source.c_str(), &output[0], size, option);
        return output.substr(0, output.find('\0'));
    }
    void *handle() const { return m_handle; }

private:
    void *m_handle = nullptr;
};

struct Charset {
    ORVANE_ConvertFn *toUtf8 = nullptr;
    ORVANE_ConvertFn *toCodePage = nullptr;
    ORVANE_ReleaseStringFn *release = nullptr;

    Charset() {
        m_handle = dlopen((stageDir() + "/CharsetBridge.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr) return;
        toUtf8 = reinterpret_cast<decltype(toUtf8)>(dlsym(m_handle, ORVANE_CODEPAGE_TO_UTF8_NAME));
        toCodePage = reinterpret_cast<decltype(toCodePage)>(dlsym(m_handle, ORVANE_UTF8_TO_CODEPAGE_NAME));
        release = reinterpret_cast<decltype(release)>(dlsym(m_handle, ORVANE_RELEASE_STRING_NAME));
    }
    ~Charset() {
        if (m_handle != nullptr) dlclose(m_handle);
    }
    bool complete() const { return toUtf8 && toCodePage && release; }
    void *handle() const { return m_handle; }

    // One conversion, its buffer given back; `ok` receives the answer.
    std::string convert(bool intoUtf8, const std::string &text, const char *language, int *ok = nullptr) const {
        // Starts null, so a conversion that hands out nothing ends as an empty string.
        char *buffer = nullptr;
        int length = 0;
        int answer =
            (intoUtf8 ? toUtf8 : toCodePage)(text.data(), static_cast<int>(text.size()), language, &buffer, &length);
        if (ok != nullptr) *ok = answer;
        // The length, not a terminator, sets the end, so zero bytes survive. The copy has to be
        // taken before release() gives the buffer back.
        std::string result = buffer != nullptr ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
        release(&buffer);
        return result;
    }

private:
    void *m_handle = nullptr;
};

}  // namespace orvane::test
