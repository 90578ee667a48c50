// The translation cache: translated copies, and what an opening reads
// besides, kept for the next openings of this user's processes.
//
// It is off unless the setting turns it on: ORVANE_TRANSLATION_CACHE in the
// environment ("1" on, anything else off), else TRANSLATION_CACHE of section
// GENERAL of the ini beside the library (1 on). Its folder is
// ORVANE_TRANSLATION_CACHE_DIR, else TRANSLATION_CACHE_DIR of the ini (in the
// forms of WORK_DIR), else "orvane-cache-<uid>" beside the work folder; it
// is made (mode 0700) when missing, and one that is a link, belongs to
// another user or may be written by others is not used (the trace says
// why). Every entry is named from a key (the hexadecimal digest of what it
// depends on, which the workflow makes) and its kind; it appears whole under
// its name or not at all, and is never changed afterwards.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <string>
#include <vector>

// Changes whenever what an entry holds or how a key is made changes: the
// entries of another format are never found.
constexpr const char kTranslationCacheFormat[] = "orvane translation cache 1\n";

enum class CacheEntry {
    COPY,   // a translated copy
    HEADER  // the XML_InfosGenerales header of a file, as it was read
};

// How a value enters the text whose digest is a key (and the text of an
// entry of values): its length first, so that no two lists of values make
// the same text.
std::string keyField(const std::string &i_sValue);
// A file's stamp, or "absent".
std::string keyField(const orvane::platform::FileStamp &i_stamp);
// The values of a text of key fields; false when it is not one.
bool splitKeyFields(const std::string &i_sText, std::vector<std::string> &o_vValues);

// At each catalogue: reads the setting, then opens the folder and removes
// what is stale: the temporaries that a process left an hour ago or more,
// the entries unused for TRANSLATION_CACHE_DAYS days (30 by default), then
// the least recently used entries while all of them take more than
// TRANSLATION_CACHE_MB megabytes (256 by default). The cache stays as found
// until the next catalogue.
void startTranslationCache();
// The cache's folder, ending with '/'; empty when the cache is off or its
// folder cannot be used.
std::string translationCacheFolder();

// Each answers false when the cache is off or the entry cannot be had;
// finding an entry counts as a use of it.
bool readCacheEntry(const std::string &i_sKey, CacheEntry i_eKind, std::string &o_sBytes);
bool publishCacheEntry(const std::string &i_sKey, CacheEntry i_eKind, const std::string &i_sBytes);
// A copy is a file: published from one, and put at i_sTo, a new file of
// this user only that the caller never writes into (another name of the
// entry, or a copy of it).
bool publishCachedCopy(const std::string &i_sKey, const std::string &i_sFrom);
bool placeCachedCopy(const std::string &i_sKey, const std::string &i_sTo);
