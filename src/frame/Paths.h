// The library's own directory, the directories beside it, the ini file and
// full path names.
#pragma once

#include <string>

// Sets the module directory from the library's own file name: everything up
// to and including its last '/'.
void setModuleDirectory(const std::string &i_sFileName);
std::string getModuleDirectory();  // ends with '/' once the library is attached
// The work folder, ending with '/': the environment variable ORVANE_WORK_DIR
// when set and not empty, else WORK_DIR of section GENERAL of the ini beside
// the library, else module directory + "Work/". WORK_DIR values beginning
// "./" or "../" are taken from the module directory, as the library keys are;
// "~/x" is x in the user's home folder and "$XDG_CACHE_HOME/x" x in the
// user's cache folder (XDG_CACHE_HOME when absolute, else ~/.cache): those
// are created with mode 0700 when missing.
std::string getWorkDirectory();
// A folder setting in the forms of WORK_DIR, as a path (made when it is one
// of the user's own); empty for an empty value or a user without a home.
std::string folderOfSetting(const std::string &i_sValue);
std::string getModelesDirectory();  // module directory + "Modeles/"

// Replaces the path by its full path name when that succeeds and fits in 259
// characters; otherwise leaves it as it is.
void makeFullPath(std::string &io_sPath);

// The ini file beside the library, which holds the companion library keys.
std::string getConfigurationFile();
// Turns a THESAU_LIBRARY / UTF8_CONVERTER_LIBRARY value into a path: "./x"
// becomes module directory + "x", "../x" module directory + "../x", anything
// else stays as it is.
std::string resolveLibraryPath(const std::string &i_sValue);
// DEBUG of section GENERAL of ./Orvane.ini in the current directory, default 0.
int readDebugSwitch();

// The ini names, as hosts write them.
constexpr const char kIniSection[] = "GENERAL";
constexpr const char kIniFileName[] = "Orvane.ini";
constexpr const char kWorkDirectoryKey[] = "WORK_DIR";
constexpr const char kWorkDirectoryVariable[] = "ORVANE_WORK_DIR";
