// Why a file cannot be read or written, in plain English, for the failure
// lines: checked by the command itself, before or after a call of the
// library, so that the library's answer can be explained.
#pragma once

#include <string>

namespace orvane::tool {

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
