/*
 * Turns a failed file operation into an exception that carries a code, the path and errno. The
 * text is put together once, while the error is built, and kept as UTF-8 bytes.
 */
#include "core/foundation/FileError.hpp"

#include "core/foundation/FileNameCodec.hpp"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace qv {

FileError::FileError(Code code, QString path, int posixError)
    : code_(code), path_(std::move(path)), posixError_(posixError)
{
    // The text reads code_, path_ and posixError_, so it can only be made once these are set.
    // Storing it keeps the pointer from what() valid as long as the error lives.
    what_ = description().toUtf8();
}

FileError FileError::forRead(const QString& path, int posixError)
{
    switch (posixError) {
    case ENOENT:
    // ENOTDIR means a parent in the path is no folder, so the item cannot exist either.
    case ENOTDIR: return FileError(Code::fileReadNoSuchFile, path, posixError);
    case EACCES:
    case EPERM: return FileError(Code::fileReadNoPermission, path, posixError);
    default: return FileError(Code::fileReadUnknown, path, posixError);
    }
}

QString FileError::quotedName(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    // "/tmp/" has no last component, so the whole path is quoted instead.
    if (name.isEmpty()) {
        name = path;
    }
    return QString::fromUtf8("\u201C") + FileNameCodec::displayable(name) + QString::fromUtf8("\u201D");
}

QString FileError::description() const
{
    const QString quoted = quotedName(path_);
    QString text;
    switch (code_) {
    case Code::fileNoSuchFile: text = "The file " + quoted + QString::fromUtf8(" doesn\u2019t exist."); break;
    case Code::fileLocking: text = "The file " + quoted + QString::fromUtf8(" couldn\u2019t be locked."); break;
    case Code::fileReadUnknown: text = "The file " + quoted + QString::fromUtf8(" couldn\u2019t be opened."); break;
    case Code::fileReadNoPermission:
        text = "The file " + quoted
            + QString::fromUtf8(" couldn\u2019t be opened because you don\u2019t have permission to view it.");
        break;
    case Code::fileReadNoSuchFile:
        text = "The file " + quoted + QString::fromUtf8(" couldn\u2019t be opened because there is no such file.");
        break;
    case Code::fileWriteUnknown: text = "The file " + quoted + QString::fromUtf8(" couldn\u2019t be saved."); break;
    }
    // The system's reason follows in brackets unless errno is 0 or the sentence already says the
    // file is missing.
    if (posixError_ != 0 && code_ != Code::fileNoSuchFile && code_ != Code::fileReadNoSuchFile) {
        text += " (" + QString::fromLocal8Bit(std::strerror(posixError_)) + ")";
    }
    return text;
}

} // namespace qv
