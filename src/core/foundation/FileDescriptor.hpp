#pragma once
// The one owner of a POSIX file descriptor: closes it when it goes out of
// scope, moves but never copies.
//
//   FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
//   if (!fd) { return error(errno); }
//   ::fstat(fd.get(), &st);
//
// A negative number is "no descriptor" (so the result of a failed open can
// be taken as is). release() hands the number over without closing it.

#include <unistd.h>

#include <utility>

namespace qv {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() { reset(); }

    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // The descriptor, no longer owned.
    int release() noexcept { return std::exchange(fd_, -1); }

    // Closes the held descriptor (if any) and holds fd instead.
    void reset(int fd = -1) noexcept
    {
        if (fd_ >= 0 && fd_ != fd) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

} // namespace qv
