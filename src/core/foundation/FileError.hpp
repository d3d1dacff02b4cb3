#pragma once
// A file-system failure with a stable code and a user-facing description.
//
// The codes are the few that callers test for ("no such file" to treat a
// missing folder as empty, "locking" when another process holds a file).
// The description names the file by its last path component and is shown
// after a fixed prefix such as "Could not open saved scan: ".

#include <QByteArray>
#include <QString>

#include <exception>

namespace qv {

class FileError : public std::exception {
public:
    enum class Code {
        fileNoSuchFile,       // the item does not exist
        fileLocking,          // the file could not be locked
        fileReadUnknown,      // the file could not be opened or read
        fileReadNoPermission, // reading was refused
        fileReadNoSuchFile,   // reading failed because the item does not exist
        fileWriteUnknown,     // writing, creating or removing failed
    };

    FileError(Code code, QString path, int posixError = 0);

    // The code that fits errno for a failed read of path (ENOENT → fileReadNoSuchFile, …).
    static FileError forRead(const QString& path, int posixError);

    Code code() const { return code_; }
    const QString& path() const { return path_; }
    int posixError() const { return posixError_; }
    QString description() const;
    // The last component of a path in curly quotes (the whole path when it
    // has none), as error texts name a file: on one line (displayable).
    static QString quotedName(const QString& path);
    const char* what() const noexcept override { return what_.constData(); }

private:
    Code code_;
    QString path_;
    int posixError_;
    QByteArray what_;
};

} // namespace qv
