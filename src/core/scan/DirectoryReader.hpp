#pragma once
// Lists one folder with getdents64 and reads entry attributes with statx
// relative to the folder's descriptor, never following symbolic links.
//
// One reader per open folder; not shared between threads. Entry names are
// views into the reader's buffer, valid until the next call to next().

#include "core/foundation/ReferenceDate.hpp"
#include "core/scan/WalkContext.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace qv {

// An open folder descriptor that walks below it open their entries
// relative to; closed with its last holder when owned.
class FolderDescriptor {
public:
    FolderDescriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~FolderDescriptor();
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
    bool owned_;
};

// Where a folder is opened from: a raw relative path (one name, or several
// below a folder a few levels up) under an open base folder, or an
// absolute raw path when there is no base. Paths of any length open this
// way, since no call ever sees more than one name.
struct FolderLocation {
    std::shared_ptr<const FolderDescriptor> base;
    std::string relative;

    // The location of the entry name inside the folder at this location,
    // relative to own when given (the folder's own open descriptor),
    // else relative to this location's base.
    FolderLocation child(std::string_view name, const std::shared_ptr<const FolderDescriptor>& own) const;
};

class DirectoryReader {
public:
    // Opens a folder: name relative to parentFd, or an absolute path with
    // parentFd AT_FDCWD. Refuses a symbolic link unless followLink (the scan
    // root given through a link); when expected carries an
    // inode, refuses a folder that is not that one (replaced meanwhile).
    // owner is the folder's user when its attributes were read (see
    // QuietOpen). Returns the descriptor, or -1 with the errno value in *error.
    static int open(int parentFd, const char* name, std::string_view fullPath, const ScanFaults* faults,
                    const EntryAttributes* expected, std::optional<quint32> owner, int* error,
                    bool followLink = false);
    // Opens the folder at a location one name at a time from its base, never
    // following a link on the way; as open() for the last name.
    static int open(const FolderLocation& where, std::string_view fullPath, const ScanFaults* faults,
                    const EntryAttributes* expected, std::optional<quint32> owner, int* error);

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
    return double(seconds) - kReferenceDateUnixSeconds + double(nanoseconds) / 1e9;
}

} // namespace qv
