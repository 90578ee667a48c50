// What the Windows platform gave the library, on Linux: the module's own
// file, the ini reader, full paths, directory listing, file deletion, the
// private files and folders of the work folder, millisecond ticks,
// dynamic libraries and the trace sink; the output writer is in
// platform/Output.h. Nothing outside this folder calls POSIX for these jobs.
#pragma once

#include "platform/Output.h"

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
bool deleteFile(const std::string &path);
bool fileExists(const std::string &path);  // a regular file that can be opened for reading
bool isDirectory(const std::string &path);
// What tells one state of a file from another: its identity, size and
// times (nanoseconds since the epoch), links followed. Not present when
// nothing is there.
struct FileStamp {
    bool present = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;  // the status change, which no user can set back
    bool operator==(const FileStamp &i_other) const {
        return present == i_other.present && device == i_other.device && inode == i_other.inode &&
               size == i_other.size && modified == i_other.modified && changed == i_other.changed;
    }
    bool operator!=(const FileStamp &i_other) const { return !(*this == i_other); }
};
FileStamp fileStamp(const std::string &path);

// ---- private files and folders ------------------------------------------------
// A new file named i_sPrefix followed by six random letters, made with
// O_CREAT | O_EXCL | O_NOFOLLOW, so that no existing name (and no link planted
// there) is ever opened: the descriptor open for writing, or -1 with errno.
// i_iMode is filtered by the umask as any new file's.
int createExclusiveFile(const std::string &i_sPrefix, unsigned i_iMode, std::string &o_sPath);
// The same in the folder open as i_iFolderFd, i_sPrefix a name inside it.
int createExclusiveFileAt(int i_iFolderFd, const std::string &i_sPrefix, unsigned i_iMode, std::string &o_sName);
// Writes all the bytes, through short writes and interruptions.
bool writeWhole(int i_iFd, const char *i_pBytes, std::size_t i_iLength);
// The same as a file of this user only (0600) in $TMPDIR, or /tmp.
int createPrivateTemporary(std::string &o_sPath);
// A new folder named i_sPrefix followed by six random characters, mode
// 0700; the path without a final '/', or empty with errno.
std::string makePrivateFolder(const std::string &i_sPrefix);
// Takes the exclusive advisory lock of a folder without waiting: the
// descriptor that holds it (the lock goes with it, and with the process),
// or -1 when another process holds it or the folder cannot be opened. A
// link is never followed.
int lockFolder(const std::string &i_sPath);
void unlockFolder(int i_iFd);
// Removes a folder and everything in it, links removed and never followed.
bool removeTree(const std::string &i_sPath);
// Names of the folders (not links) of a directory that match a '*'/'?'
// pattern, sorted by byte order.
std::vector<std::string> listFolders(const std::string &i_sDirectory, const std::string &i_sPattern);
// The folder with links resolved, or empty when it does not exist.
std::string realFolder(const std::string &i_sPath);

// ---- files that a document names ----------------------------------------------
// The real path of an existing file or folder: every link followed, "." and
// ".." resolved. Empty when it does not exist.
std::string realPath(const std::string &path);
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
// Files the library writes go through the output writer of platform/Output.h,
// which also stores line ends as the Windows text mode does.
std::FILE *openBinary(const std::string &path, const char *mode);

// ---- time ----------------------------------------------------------------------
std::uint32_t tickCount();  // milliseconds of the monotonic clock
// Nanoseconds since the epoch, the clock of the files' times.
std::int64_t fileClockNow();

// ---- dynamic libraries -------------------------------------------------------------
void *loadLibrary(const std::string &path);  // RTLD_NOW | RTLD_LOCAL; null on failure
void *findSymbol(void *library, const char *name);
// The file the loader opened for a library; empty when it cannot say.
std::string libraryFileName(void *library);
void freeLibrary(void *library);

// ---- trace sink --------------------------------------------------------------------
// One write(2) on standard error, bytes unchanged.
void writeTraceLine(const char *bytes, std::size_t length);

}  // namespace orvane::platform
