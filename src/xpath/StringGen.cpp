// The string read of the XPath exports, converted into the host's code page
// when asked. Kept apart from the file manager: only this read needs the
// translation services.
#include "xpath/XPathDocument.h"

#include "frame/Trace.h"
#include "translation/CodePage.h"
#include "translation/Translator.h"
#include "xpath/XPathResult.h"

#include <algorithm>
#include <cstring>
#include <string>

int ORVANE_XPath_GetStringGen(XPathDocument *i_pFile, const char *i_szXPath, char *o_szValeur, int i_iTaille,
                              int i_bTraduction) {
    trace("ORVANE_XPath_GetStringGen Begin\n");
    // A size below 1 leaves no room even for the NUL: refused like a missing buffer.
    if (i_pFile == nullptr || i_szXPath == nullptr || o_szValeur == nullptr || i_iTaille < 1) return 0;
    std::string value = orvane::xpath::kDefaultValue;
    if (!i_pFile->XPath_GetString(i_szXPath, value)) return 0;
    orvane::xpath::copyCut(o_szValeur, i_iTaille, value);
    int result = 1;
    if (i_bTraduction != 0) {
        trace("### Do Traduction ###\n");
        Translator &manager = Translator::getInstance();
        if (manager.isLanguageSet()) {
            char *converted = nullptr;
            int length = 0;
            if (utf8ToCodepage(value.data(), static_cast<int>(value.size()), manager.getLanguageId().c_str(),
                               &converted, &length)) {
                if (converted != nullptr && length > 0) {
                    int kept = std::min(i_iTaille - 1, length);
                    std::memcpy(o_szValeur, converted, static_cast<std::size_t>(kept));
                    o_szValeur[kept] = '\0';
                }
                if (converted != nullptr) releaseConverted(&converted);
            }
        } else {
            trace("Conversion error: TradManager init not done\n");
            result = 0;
        }
    }
    trace("ORVANE_XPath_GetStringGen end\n");
    return result;
}
