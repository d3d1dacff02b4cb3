#pragma once
// Writing the application's own files.
//
// Every file the application writes for itself lives in a folder of mode 0700,
// is written to a temporary file beside its final name, flushed, set to 0600
// and renamed into place, so a reader never sees half a file. Publishing with
// `noReplace` uses renameat2(RENAME_NOREPLACE): an existing file is never
// replaced and the call fails with EEXIST instead.

#include <QByteArray>
#include <QString>

namespace qv::FileSafety {

// Creates path and missing parents; sets path itself to 0700. Returns false
// and fills error (when given) on failure.
bool ensurePrivateDirectory(const QString& path, QString* error = nullptr);

// Atomically writes data to path (mode 0600), creating the private parent
// folder. With noReplace an existing file at path makes the call fail.
bool writeFileAtomically(const QString& path, const QByteArray& data, bool noReplace = false,
                         QString* error = nullptr);

// The same into a folder that is not the application's (a place the user
// chose): the folder is left as it is; only the file is 0600 from creation.
bool publishFileAtomically(const QString& path, const QByteArray& data, bool noReplace = false,
                           QString* error = nullptr);

// Renames from → to, failing with EEXIST when to exists. errno is kept.
bool renameNoReplace(const QString& from, const QString& to);

// Writes all size bytes to fd, going on after a signal interrupts; false
// (errno set) on any other failure. Async-signal-safe: it calls only write(),
// so the crash handler writes through it too.
bool writeAll(int fd, const char* data, size_t size);

} // namespace qv::FileSafety
