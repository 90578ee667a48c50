// The command's private folder and the "-" of standard input and output.
// The library reads and writes files by path: standard input is copied into
// a file of the private folder first, and an output to standard output is
// written there and copied out once the library is done.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvane::tool {

// A folder readable by this user only (0700), in $TMPDIR or /tmp, made on
// first use and removed with everything in it when the process ends: at
// its exit, and when a signal ends it (interrupted, terminated, hung up,
// quit, or writing to a closed pipe).
class Scratch {
public:
    static Scratch &instance();
    ~Scratch();
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    // The path of `name` in the folder; false with the reason when the
    // folder cannot be made. Only the files named here are removed when a
    // signal ends the process.
    bool file(const std::string &i_name, std::string &o_path, std::string &o_error);
    const std::string &folder() const { return m_folder; }

private:
    Scratch() = default;
    std::string m_folder;
    std::vector<std::string> m_files;  // the paths handed out
};

// Makes a folder readable by this user only (0700) named "<stem>-XXXXXX" in
// $TMPDIR or /tmp; false with the reason.
bool makePrivateFolder(const std::string &i_stem, std::string &o_folder, std::string &o_error);
// Writes all the bytes to a descriptor, through short writes and interruptions.
bool writeFully(int i_fd, const std::string &i_bytes);
bool writeFully(int i_fd, const char *i_pBytes, std::size_t i_length);

// The path to give the library for a file argument: the argument itself, or
// for "-" a copy of standard input (which can be read once only).
bool inputPath(const std::string &i_argument, const std::string &i_suffix, std::string &o_path, std::string &o_error);

// Writes the bytes to the file, every write checked; false with the reason.
bool writeWholeFile(const std::string &i_path, const std::string &i_bytes, std::string &o_error);
// Copies a file to standard output, every write checked.
bool copyToStandardOutput(const std::string &i_path, std::string &o_error);
// Writes the bytes to standard output, every write checked.
bool writeStandardOutput(const std::string &i_bytes, std::string &o_error);

// The bytes as the whole content of an output: "-" is standard output;
// anything else goes through the library's own output writer, staged under
// a name of its own and published whole (a file replaced keeping its mode,
// a link written through, a device written into), or left as it was.
bool writeOutput(const std::string &i_argument, const std::string &i_bytes, std::string &o_error);

// An output argument: a path, or "-" for standard output. The library
// writes standard output into a file in memory (a memfd, named by its
// /proc/self/fd path), so that a decrypted document never reaches a disk;
// deliver() copies it out. Where the system has no memfd (or no /proc), it
// writes into a file of the private folder, created 0600 with an exclusive
// open, written with a umask that keeps it 0600 when the library makes it
// anew, and removed with the object. Any other path goes to the library as
// it is: it writes through a link and into a device itself.
class OutputArgument {
public:
    OutputArgument(const std::string &i_argument, const std::string &i_suffix)
        : m_argument(i_argument), m_suffix(i_suffix) {}
    ~OutputArgument();
    OutputArgument(const OutputArgument &) = delete;
    OutputArgument &operator=(const OutputArgument &) = delete;
    bool toStandardOutput() const { return m_argument == "-"; }
    const std::string &argument() const { return m_argument; }
    // The path to give the library; false with the reason.
    bool path(std::string &o_path, std::string &o_error);
    // After a success: copies what was written in memory to standard output.
    bool deliver(std::string &o_error);
    // What the library wrote for standard output.
    bool read(std::string &o_bytes, std::string &o_error);

private:
    std::string m_argument, m_suffix, m_path;
    int m_memory = -1;
    bool m_bPrivateFile = false;
    mode_t m_savedUmask = 0;
};

}  // namespace orvane::tool
