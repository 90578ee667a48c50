// A folder of this user's own whose files appear whole or not at all: each
// is written into a private temporary, flushed to the disk and renamed to
// its name, and is never changed afterwards (a new one takes its name). The
// folder is held open while it is used and every file in it is reached
// through that descriptor, never through a link; a folder that another user
// owns or may write into is not opened at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::platform {

class PrivateFolder {
public:
    enum class Refusal {
        NONE,
        MISSING,             // nothing there (and, when asked, it could not be made)
        NOT_A_FOLDER,        // a file, or a link (to a folder or not)
        FOREIGN,             // owned by another user
        WRITABLE_BY_OTHERS,  // its group or anybody may write into it
        UNREADABLE           // it cannot be opened for another reason
    };
    // The temporaries' names begin so; nothing else in the folder does.
    static constexpr const char kTemporaryPrefix[] = "tmp-";

    struct File {
        std::string sName;
        std::uint64_t iSize = 0;
        std::int64_t iModified = 0;  // nanoseconds since the epoch
    };

    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    // Opens the folder of an absolute path. With i_bMake a missing folder
    // is made, mode 0700, with the missing folders above it.
    Refusal open(const std::string &i_sPath, bool i_bMake);
    bool isOpen() const { return m_iFd >= 0; }

    // The bytes of a regular file of at most i_iLimit bytes.
    bool read(const std::string &i_sName, std::string &o_sBytes, std::size_t i_iLimit) const;
    // Publishes the bytes, or the content of a file, under the name: a
    // reader finds the former file or this one, whole, never a part.
    bool publish(const std::string &i_sName, const std::string &i_sBytes) const;
    bool publishCopyOf(const std::string &i_sName, const std::string &i_sFrom) const;
    // Gives the regular file a second name i_sTo, a new file (never made
    // over a file or through a link), or where that cannot be, copies it
    // into a new file i_sTo of this user only (0600). False, with nothing
    // left at i_sTo, when the file is missing or cannot be copied whole.
    bool placeAt(const std::string &i_sName, const std::string &i_sTo) const;
    // Gives a file the time of now as its modification time: its last use.
    bool touch(const std::string &i_sName) const;
    // The regular files, in no order.
    std::vector<File> files() const;
    bool remove(const std::string &i_sName) const;

private:
    int createTemporary(std::string &o_sName) const;
    bool publishTemporary(int i_iFd, const std::string &i_sTemporary, bool i_bWritten,
                          const std::string &i_sName) const;

    int m_iFd = -1;
};

}  // namespace orvane::platform
