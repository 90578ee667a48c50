// What the Windows platform gave the library, on Linux: the module's own
// file, the ini reader, full paths, directory listing, file copy / move /
// delete, millisecond ticks, the text-mode writer, dynamic libraries and the
// trace sink. Nothing outside this folder calls POSIX for these jobs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvane::platform {

// Full file name of the shared object (or executable) that holds this code.
std::string moduleFileName();

// ---- ini files -------------------------------------------------------------
// [section] lines and key=value lines, names compared without regard to case,
// blanks around names and values ignored, ';' comment lines, first match wins.
// A missing file, section or key gives the default.
int iniReadInt(const std::string &section, const std::string &key, int defaultValue, const std::string &file);
// At most bufferSize - 1 characters of the value, like a fixed buffer would hold.
std::string iniReadString(const std::string &section, const std::string &key, const std::string &defaultValue,
                          const std::string &file, std::size_t bufferSize = 260);

// ---- paths and files ---------------------------------------------------------
// Absolute against the current directory, '.' and '..' removed lexically, no
// symlink resolution, no existence check. False for an empty path.
bool fullPathName(const std::string &path, std::string &fullPath);
// Names (not paths) of the regular files of a directory matching a '*'/'?'
// pattern without regard to case, sorted by byte order. Empty when the
// directory cannot be read.
std::vector<std::string> listDirectory(const std::string &directory, const std::string &pattern);
bool copyFile(const std::string &from, const std::string &to);  // replaces the destination
bool moveFile(const std::string &from, const std::string &to);  // rename, or copy then unlink across devices
bool deleteFile(const std::string &path);
bool fileExists(const std::string &path);  // a regular file that can be opened for reading
bool isDirectory(const std::string &path);
bool fileSize(const std::string &path, std::uint64_t &size);
// Same file: same device and inode (both must exist).
bool sameFile(const std::string &a, const std::string &b);
// A new empty file named after `hint` in the directory of `hint`, for a write
// that is renamed into place afterwards. Empty string on failure.
std::string makeTemporaryBeside(const std::string &hint);
// Atomically puts `from` in place of `to`: rename when both are on one file
// system, else copy into `to`'s directory first, then rename. `to` is never
// missing or half-written, whatever fails.
bool replaceFile(const std::string &from, const std::string &to);

// ---- files that a document names ----------------------------------------------
// The real path of an existing file or folder: every link followed, "." and
// ".." resolved. Empty when it does not exist.
std::string realPath(const std::string &path);
// Device and inode of an existing file, links followed.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity &other) const { return device == other.device && inode == other.inode; }
};
bool fileIdentity(const std::string &path, FileIdentity &identity);
// What openRegularFile found at a path.
enum class FileKind {
    REGULAR,  // opened
    MISSING,  // nothing there, or nothing this process may open
    SPECIAL,  // a device, a FIFO, a socket or a folder: never opened
    SYSTEM,   // a file of the kernel's own file systems (/proc, /sys)
};
// A file opened for reading by openRegularFile.
struct OpenedFile {
    int descriptor = -1;  // -1 when nothing was opened
    FileKind kind = FileKind::MISSING;
    std::string realPath;  // where the file opened lies, as the system names it once it is open
    FileIdentity identity;
    std::uint64_t size = 0;
};
// Opens a regular file for reading. Nothing but a regular file is opened: a
// device is never touched, and a FIFO never blocks the call. The real path
// is taken from the open file, so that a link swapped in meanwhile shows
// there. The caller closes the descriptor.
OpenedFile openRegularFile(const std::string &path);
void closeDescriptor(int descriptor);

// ---- per-thread state -------------------------------------------------------------
// A pointer of each thread's own, null until the thread sets it. Hosts load
// the library with dlopen, and LeakSanitizer's tracer cannot walk the
// thread_local storage of such a library: this slot lives with the thread.
class ThreadSlot {
public:
    ThreadSlot();
    ~ThreadSlot();
    ThreadSlot(const ThreadSlot &) = delete;
    ThreadSlot &operator=(const ThreadSlot &) = delete;
    void *get() const;
    void set(void *value);

private:
    unsigned m_key;
    bool m_bMade;
};

// ---- the user's own folders ----------------------------------------------------
// The home folder of the user the process runs as: HOME when it is an absolute
// path, else the user database's entry; empty when neither gives one.
std::string homeDirectory();
// Creates every missing folder of an absolute path with mode 0700 (the
// folders that exist are left as they are). True when the path is a folder.
bool makePrivateDirectories(const std::string &path);

// ---- streams -----------------------------------------------------------------
// Opens a file for writing in the Windows text mode: every line feed written
// is stored as carriage return plus line feed. Truncates an existing file.
std::FILE *openTextForWriting(const std::string &path);
std::FILE *openBinary(const std::string &path, const char *mode);

// ---- time ----------------------------------------------------------------------
std::uint32_t tickCount();  // milliseconds of the monotonic clock

// ---- dynamic libraries -------------------------------------------------------------
void *loadLibrary(const std::string &path);  // RTLD_NOW | RTLD_LOCAL; null on failure
void *findSymbol(void *library, const char *name);
void freeLibrary(void *library);

// ---- trace sink --------------------------------------------------------------------
// One write(2) on standard error, bytes unchanged.
void writeTraceLine(const char *bytes, std::size_t length);

}  // namespace orvane::platform
