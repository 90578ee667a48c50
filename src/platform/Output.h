// The one writer of every file the library hands to the host, and of its own
// work copies: what a path names is looked at first, the bytes are staged,
// every write is checked, and only a complete staging is published. A file
// is replaced whole (a temporary beside it renamed over it, with the file's
// mode), a symbolic link is written through (its file is replaced, the link
// stays), a device, a pipe or a socket is written into and never removed. A
// path is a file name, never a URI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::platform {

// A file as the system knows it: its device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;
    bool operator==(const FileIdentity &i_other) const {
        return known && i_other.known && device == i_other.device && inode == i_other.inode;
    }
};
// What the path names, links followed; unknown when nothing is there.
FileIdentity identityOf(const std::string &i_sPath);

// What an output path names, found before anything is written.
struct OutputTarget {
    enum class Kind {
        NEW_FILE,   // nothing there, or a link to nothing: the file is created
        FILE,       // a regular file, replaced whole
        STREAM,     // a character device, a FIFO or a socket: written into
        OPEN_FILE,  // a file reached through a link that names no path (/proc/self/fd/N): rewritten in place
        FOLDER,     // a folder: no file can be written there
        UNUSABLE    // the path cannot be looked at (see error)
    };
    Kind kind = Kind::UNUSABLE;
    std::string sGiven;        // the path as the caller wrote it
    std::string sFile;         // links followed: the file created, replaced or written into
    FileIdentity identity;     // of what is there (FILE, STREAM, OPEN_FILE, FOLDER)
    std::uint32_t iMode = 0;   // permission bits of a FILE, kept by its replacement
    std::uint32_t iOwner = 0;  // owner and group of a FILE, kept where the system lets us
    std::uint32_t iGroup = 0;
    int iError = 0;  // errno of UNUSABLE
};
OutputTarget inspectOutput(const std::string &i_sPath);

// How line ends are stored on the way out.
enum class LineEnds {
    KEPT,
    TEXT_MODE,  // the Windows text mode: every LF stored as CR LF
    NORMALISED  // an LF that no CR precedes becomes CR LF; before the first byte counts as a CR
};

class OutputFile {
public:
    // i_bPrivate: a new file is made for this user only (0600), as the work
    // copies are; otherwise it gets the modes of any new file (0666 less the umask).
    explicit OutputFile(LineEnds i_eLineEnds = LineEnds::KEPT, bool i_bPrivate = false);
    // Removes a staging that was not published.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Makes the staging for the target: a temporary beside the file it
    // creates or replaces, or a private temporary for a stream. False, with
    // error(), for a folder, a path that cannot be looked at, or a staging
    // that cannot be made (a missing or unwritable folder, a file that may
    // not be written).
    bool open(const OutputTarget &i_target);
    bool isOpen() const { return m_iFd >= 0; }
    // Buffered in large blocks; false once any write failed.
    bool write(const char *i_pBytes, std::size_t i_iLength);
    // Hands the last bytes to the staging and closes it: false when any
    // write or the close failed. The staging can then be read back.
    bool finish();
    const std::string &stagingPath() const { return m_sStaging; }
    std::uint64_t stagedSize() const { return m_iStaged; }
    // Puts the finished staging in place: renamed over the file, or copied
    // into the stream. False when that fails; the target is then as it was
    // (a stream may have taken part of the bytes).
    bool commit();
    // Removes the staging; the target stays as it was.
    void abandon();
    // errno of the first failure, 0 when none.
    int error() const { return m_iError; }
    bool failed() const { return m_iError != 0; }

private:
    bool fail(int i_iError);
    bool flushBlock();
    void put(const char *i_pBytes, std::size_t i_iLength);
    bool copyStagingInto(int i_iFd);

    LineEnds m_eLineEnds;
    bool m_bPrivate;
    OutputTarget m_target;
    std::string m_sStaging;
    int m_iFd = -1;
    bool m_bFinished = false;
    bool m_bCommitted = false;
    char m_cPrevious = '\r';  // the last byte written, for NORMALISED
    char *m_pBlock = nullptr;
    std::size_t m_iUsed = 0;
    std::uint64_t m_iStaged = 0;
    int m_iError = 0;
};

// Writes the whole content of a file into an open writer; false when the
// file cannot be read or a write failed.
bool copyInto(const std::string &i_sFrom, OutputFile &io_output);

}  // namespace orvane::platform
