#pragma once
// Lists one folder with getdents64 and reads entry attributes with statx
// relative to the folder's descriptor, never following symbolic links.
//
// One reader per open folder; not shared between threads. Entry names are
// views into the reader's buffer, valid until the next call to next().

#include "core/scan/WalkContext.hpp"

#include <string>
#include <string_view>

namespace qv {

class DirectoryReader {
public:
    // Opens a folder: name relative to parentFd, or an absolute path with
    // parentFd AT_FDCWD. Refuses a symbolic link unless followLink (the scan
    // root given through a link); when expected carries an
    // inode, refuses a folder that is not that one (replaced meanwhile).
    // Returns the descriptor, or -1 with the errno value in *error.
    static int open(int parentFd, const char* name, std::string_view fullPath, const ScanFaults* faults,
                    const EntryAttributes* expected, int* error, bool followLink = false);

    // Reads fd from its current position; closes it at the end when owned.
    explicit DirectoryReader(int fd, bool ownsFd = true);
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // The next entry other than "." and ".."; false at the end or on a
    // listing error (then error() is set).
    bool next(std::string_view& name, unsigned char& type);
    int error() const { return error_; }
    int fd() const { return fd_; }

    // Reads the attributes of name inside the folder dirFd. Returns 0 or an
    // errno value (the entry vanished or cannot be read).
    static int readAttributes(int dirFd, const char* name, std::string_view fullPath, std::string_view entryName,
                              const ScanFaults* faults, EntryAttributes& out);

private:
    int fd_;
    bool ownsFd_;
    char* buffer_;
    long filled_ = 0;
    long offset_ = 0;
    int error_ = 0;
    bool done_ = false;
};

// "seconds since 2001" from a file time.
inline double referenceSeconds(qint64 seconds, quint32 nanoseconds)
{
    return double(seconds) - 978307200.0 + double(nanoseconds) / 1e9;
}

} // namespace qv
