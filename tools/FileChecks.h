// Why a file cannot be read or written, in plain English, for the failure
// lines: checked by the command itself, before or after a call of the
// library, so that the library's answer can be explained.
#pragma once

#include <string>
#include <vector>

namespace orvane::tool {

// A file of the command line, or one found in a folder of it.
struct FoundFile {
    std::string path;      // as given, or the folder given joined to its path below it
    std::string argument;  // the argument it comes from
    std::string dir;       // its folder below the folder given, empty for a file given as such
};
// The files of the arguments: a file as it is (when it can be read), a
// folder walked for the names that match one of the patterns (without
// regard to case, in path order), i_skip and its content left out. A file
// named twice counts once. "-" stays as it is. False with the reason for an
// argument that cannot be read.
bool findFiles(const std::vector<std::string> &i_arguments, const std::vector<std::string> &i_patterns,
               const std::string &i_skip, std::vector<FoundFile> &o_files, std::string &o_why);

// Why the file cannot be read, or empty when it can: "in.xml does not exist".
std::string unreadableFile(const std::string &i_path);
// Why a file cannot be written at the path, or empty when nothing is seen
// against it: "the folder out does not exist".
std::string unwritableOutput(const std::string &i_path);
// After the library found the file it wrote not well-formed: why it is
// incomplete (a full disk, a device, a file size limit). Empty when the file
// itself gives no clue.
std::string incompleteOutput(const std::string &i_path);
// The folder part of a path ("." when it has none).
std::string folderOf(const std::string &i_path);
bool isFolder(const std::string &i_path);
bool isRegularFile(const std::string &i_path);
// Two names of one file: writing the one would destroy the other.
bool sameFile(const std::string &i_first, const std::string &i_second);
// The size in bytes, -1 when the file cannot be looked at.
long long fileSize(const std::string &i_path);

}  // namespace orvane::tool
