/*
 * Keeps files named by key and kind in a private folder, so that later openings can find them
 * again. startTranslationCache comes first: it settles the folder and trims it, and while no
 * folder is in use every read, publication or placement answers false. The folder's path is the
 * state shared between calls, and each operation opens the folder anew from it. A successful read
 * or placement touches its entry, and the trimming at the next start judges age by modification
 * time. keyField and splitKeyFields stand apart, writing and parsing the text behind keys.
 */
#include "frame/TranslationCache.h"

#include "frame/Paths.h"
#include "frame/Trace.h"
#include "platform/Platform.h"
#include "platform/PrivateFolder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using orvane::platform::PrivateFolder;

constexpr const char kSwitchVariable[] = "ORVANE_TRANSLATION_CACHE";
constexpr const char kFolderVariable[] = "ORVANE_TRANSLATION_CACHE_DIR";
constexpr const char kSwitchKey[] = "TRANSLATION_CACHE";
constexpr const char kFolderKey[] = "TRANSLATION_CACHE_DIR";
constexpr const char kDaysKey[] = "TRANSLATION_CACHE_DAYS";
constexpr const char kMegabytesKey[] = "TRANSLATION_CACHE_MB";
constexpr int kDefaultDays = 30;
constexpr int kDefaultMegabytes = 256;
// A temporary lives for as long as one copy takes to be written.
constexpr std::int64_t kTemporaryLifetime = 3600LL * 1000000000LL;
// The small entries are read whole; nothing the library writes comes near.
constexpr std::size_t kLargestSmallEntry = 1 << 20;

// Both entryName and isEntryName read this table. A kind without a row here would get an empty
// name, and its files would be neither aged nor counted by removeStale.
constexpr struct {
    CacheEntry eKind;
    const char *szSuffix;
} kSuffixes[] = {{CacheEntry::COPY, ".copy"}, {CacheEntry::HEADER, ".head"}};

// The folder in use until the next catalogue, with its final '/'.
std::string &folderInUse() {
    static std::string sFolder;
    return sFolder;
}

std::string entryName(const std::string &i_sKey, CacheEntry i_eKind) {
    for (const auto &suffix : kSuffixes)
        if (suffix.eKind == i_eKind) return i_sKey + suffix.szSuffix;
    return std::string();
}

// The name must be longer than the suffix, so ".copy" alone is not an entry.
bool isEntryName(const std::string &i_sName) {
    for (const auto &suffix : kSuffixes) {
        const std::size_t iLength = std::strlen(suffix.szSuffix);
        if (i_sName.size() > iLength && i_sName.compare(i_sName.size() - iLength, iLength, suffix.szSuffix) == 0)
            return true;
    }
    return false;
}

bool isSwitchedOn() {
    // Once the variable exists it decides alone: even an empty value turns the cache off without
    // consulting the ini.
    if (const char *szSwitch = std::getenv(kSwitchVariable)) return std::strcmp(szSwitch, "1") == 0;
    return orvane::platform::iniReadInt(kIniSection, kSwitchKey, 0, getConfigurationFile()) == 1;
}

// The folder the setting names, absolute; empty when none can be found.
std::string settingFolder() {
    std::string sFolder;
    if (const char *szFolder = std::getenv(kFolderVariable)) sFolder = szFolder;
    // Unlike the switch, an empty folder variable counts as unset and falls through to the ini.
    if (sFolder.empty())
        sFolder =
            folderOfSetting(orvane::platform::iniReadString(kIniSection, kFolderKey, "", getConfigurationFile(), 4096));
    if (sFolder.empty()) {
        // Beside the work folder: its parent holds it.
        std::string sWork = getWorkDirectory();
        while (sWork.size() > 1 && sWork.back() == '/') sWork.pop_back();
        // For a work folder "/var/w/" and user 1000, the trimmed "/var/w" has its last slash at 4,
        // which gives "/var/orvane-cache-1000". A name without a slash has no parent to use, so no
        // folder is named.
        const std::size_t iSlash = sWork.rfind('/');
        if (iSlash == std::string::npos) return std::string();
        sFolder = sWork.substr(0, iSlash + 1) + "orvane-cache-" + std::to_string(geteuid());
    }
    std::string sFull;
    if (!orvane::platform::fullPathName(sFolder, sFull)) return std::string();
    // The final slash is part of the form translationCacheFolder promises its callers.
    if (sFull.back() != '/') sFull += '/';
    return sFull;
}

void traceRefusal(const std::string &i_sFolder, PrivateFolder::Refusal i_eRefusal) {
    using Refusal = PrivateFolder::Refusal;
    switch (i_eRefusal) {
    case Refusal::NONE:
        return;
    case Refusal::FOREIGN:
        traceStr("Translation cache %s not used: it belongs to another user\n", i_sFolder.c_str());
        return;
    case Refusal::WRITABLE_BY_OTHERS:
        traceStr("Translation cache %s not used: others may write into it\n", i_sFolder.c_str());
        return;
    case Refusal::NOT_A_FOLDER:
        traceStr("Translation cache %s not used: it is not a folder\n", i_sFolder.c_str());
        return;
    case Refusal::MISSING:
    case Refusal::UNREADABLE:
        traceStr("Translation cache %s not used: it cannot be made or opened\n", i_sFolder.c_str());
        return;
    }
}

// Zero and negative values take the default too, so neither limit can be switched off with 0.
int positiveSetting(const char *i_szKey, int i_iDefault) {
    const int iValue = orvane::platform::iniReadInt(kIniSection, i_szKey, i_iDefault, getConfigurationFile());
    return iValue >= 1 ? iValue : i_iDefault;
}

// Works in two passes: the first removes by age and adds up what stays, the second removes by
// size. Files that are neither temporaries nor entries are left alone and not counted.
void removeStale(const PrivateFolder &i_folder) {
    const std::int64_t iNow = orvane::platform::fileClockNow();
    // Times are in nanoseconds; the default 30 days make 2,592,000 seconds before now.
    const std::int64_t iOldest =
        iNow - static_cast<std::int64_t>(positiveSetting(kDaysKey, kDefaultDays)) * 86400LL * 1000000000LL;
    const std::uint64_t iBound =
        static_cast<std::uint64_t>(positiveSetting(kMegabytesKey, kDefaultMegabytes)) * 1024u * 1024u;
    std::vector<PrivateFolder::File> vEntries;
    std::uint64_t iTotal = 0;
    for (PrivateFolder::File &file : i_folder.files()) {
        const bool bTemporary =
            file.sName.compare(0, std::strlen(PrivateFolder::kTemporaryPrefix), PrivateFolder::kTemporaryPrefix) == 0;
        if (bTemporary) {
            if (file.iModified < iNow - kTemporaryLifetime) i_folder.remove(file.sName);
        } else if (isEntryName(file.sName)) {
            if (file.iModified < iOldest) {
                i_folder.remove(file.sName);
            } else {
                // The size is added before the record is moved into the list. Temporaries do not
                // count towards the total.
                iTotal += file.iSize;
                vEntries.push_back(std::move(file));
            }
        }
    }
    if (iTotal <= iBound) return;
    // The least recently used first.
    std::sort(vEntries.begin(), vEntries.end(),
              [](const PrivateFolder::File &a, const PrivateFolder::File &b) { return a.iModified < b.iModified; });
    for (const PrivateFolder::File &file : vEntries) {
        if (iTotal <= iBound) break;
        // Only a removal that succeeded lowers the total; after a failure the loop goes on to the
        // next oldest. With a bound of 256 MB and three entries of 100 MB, removing the oldest
        // leaves 200 MB and the loop stops.
        if (i_folder.remove(file.sName)) iTotal -= file.iSize;
    }
}

// The folder in use, opened for one operation: checked again at each, so
// that one replaced since the catalogue is never used.
bool openInUse(PrivateFolder &o_folder) {
    // The false differs from the true passed at the start, where a missing folder may be made.
    return !folderInUse().empty() && o_folder.open(folderInUse(), false) == PrivateFolder::Refusal::NONE;
}

}  // namespace

// "ab c" becomes "4:ab c ". The lists "ab", "c" and "a", "bc" give "2:ab 1:c " and "1:a 2:bc ",
// which stay distinct.
std::string keyField(const std::string &i_sValue) { return std::to_string(i_sValue.size()) + ":" + i_sValue + " "; }

// Follows the lengths rather than searching for separators, so values may hold colons and spaces.
// An empty text is a valid list of no values. On false, o_vValues keeps the fields read before the
// bad one.
bool splitKeyFields(const std::string &i_sText, std::vector<std::string> &o_vValues) {
    o_vValues.clear();
    std::size_t iAt = 0;
    while (iAt < i_sText.size()) {
        const std::size_t iColon = i_sText.find(':', iAt);
        // At least one digit and at most nine: the bound keeps the length below 1,000,000,000, so
        // the sums below cannot overflow.
        if (iColon == std::string::npos || iColon == iAt || iColon - iAt > 9) return false;
        std::size_t iLength = 0;
        for (std::size_t i = iAt; i < iColon; ++i) {
            if (i_sText[i] < '0' || i_sText[i] > '9') return false;
            iLength = iLength * 10 + static_cast<std::size_t>(i_sText[i] - '0');
        }
        // The room for the value and its closing space is checked first, which keeps the index
        // that follows inside the text.
        if (i_sText.size() - iColon - 1 < iLength + 1 || i_sText[iColon + 1 + iLength] != ' ') return false;
        o_vValues.push_back(i_sText.substr(iColon + 1, iLength));
        // Skips the colon, the value and the space: in "4:ab c " the colon is at 1, so the next
        // field starts at 7, the end of the text.
        iAt = iColon + 2 + iLength;
    }
    return true;
}

// Any change of device, inode, size or either time gives another text, and so another key. A stamp
// carries no length prefix, so splitKeyFields rejects a text that contains one.
std::string keyField(const orvane::platform::FileStamp &i_stamp) {
    if (!i_stamp.present) return "absent ";
    return std::to_string(i_stamp.device) + "," + std::to_string(i_stamp.inode) + "," + std::to_string(i_stamp.size) +
           "," + std::to_string(i_stamp.modified) + "," + std::to_string(i_stamp.changed) + " ";
}

void startTranslationCache() {
    std::string &sInUse = folderInUse();
    // Cleared before any check, so that every early return below leaves the cache off instead of
    // keeping the previous folder.
    sInUse.clear();
    if (!isSwitchedOn()) return;
    const std::string sFolder = settingFolder();
    if (sFolder.empty()) {
        trace("Translation cache not used: no folder can be named for it\n");
        return;
    }
    PrivateFolder folder;
    const PrivateFolder::Refusal eRefusal = folder.open(sFolder, true);
    if (eRefusal != PrivateFolder::Refusal::NONE) {
        traceRefusal(sFolder, eRefusal);
        return;
    }
    removeStale(folder);
    // Set last, once the folder has been accepted and trimmed.
    sInUse = sFolder;
}

std::string translationCacheFolder() { return folderInUse(); }

bool readCacheEntry(const std::string &i_sKey, CacheEntry i_eKind, std::string &o_sBytes) {
    PrivateFolder folder;
    const std::string sName = entryName(i_sKey, i_eKind);
    if (!openInUse(folder) || !folder.read(sName, o_sBytes, kLargestSmallEntry)) return false;
    // Touched only after a successful read; this is what keeps an entry in use from ageing out in
    // removeStale.
    folder.touch(sName);
    return true;
}

bool publishCacheEntry(const std::string &i_sKey, CacheEntry i_eKind, const std::string &i_sBytes) {
    PrivateFolder folder;
    return openInUse(folder) && folder.publish(entryName(i_sKey, i_eKind), i_sBytes);
}

bool publishCachedCopy(const std::string &i_sKey, const std::string &i_sFrom) {
    PrivateFolder folder;
    return openInUse(folder) && folder.publishCopyOf(entryName(i_sKey, CacheEntry::COPY), i_sFrom);
}

bool placeCachedCopy(const std::string &i_sKey, const std::string &i_sTo) {
    PrivateFolder folder;
    const std::string sName = entryName(i_sKey, CacheEntry::COPY);
    // The entry counts as used only once it has been placed, so a failed placement does not
    // prolong its life.
    if (!openInUse(folder) || !folder.placeAt(sName, i_sTo)) return false;
    folder.touch(sName);
    return true;
}
