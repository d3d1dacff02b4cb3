#pragma once
// File names are bytes on Linux and need not be valid UTF-8. The program
// holds every path as a QString decoded here, and encodes it back here
// before every system call, so a name round-trips to its exact bytes:
// each byte that is not part of valid UTF-8 becomes the lone surrogate
// U+DC00 + byte (U+DC80..U+DCFF) in the QString, and turns back into that
// byte on the way out. Valid UTF-8 decodes as usual.
//
// Qt's own conversions (QFile::encodeName, toUtf8) turn such characters into
// "?" or U+FFFD, so paths never go through them.

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace qv {

class FileNameCodec {
public:
    static QString decode(std::string_view bytes);
    static QString decode(const char* bytes) { return decode(std::string_view(bytes)); }
    static QString decode(const QByteArray& bytes) { return decode(std::string_view(bytes.constData(), size_t(bytes.size()))); }
    static QByteArray encode(const QString& name);
    static std::string encodeStd(const QString& name);
    // Appends the decoded bytes to out (UTF-16).
    static void decodeInto(QString& out, std::string_view bytes);
    // True when the name holds an escaped byte.
    static bool hasEscapes(const QString& name);
    // A name (or any text from outside) as drawn on one line, for display
    // only: a line break (line feed, carriage return, …) shows as "⏎", a tab
    // as "⇥", any other control character and each escaped byte as U+FFFD,
    // so a name never draws as two lines. The name itself, its bytes, what is
    // written, copied or handed to a tool, never goes through this.
    static QString displayable(const QString& name);
    // toLower() that keeps escaped bytes (Qt's would make them all U+FFFD,
    // so two different names would compare equal).
    static QString lowered(const QString& name);
    // Orders two names as their bytes compare (the order of the scan
    // index's rows): negative, zero or positive. Without allocating where
    // the first difference is plain ASCII.
    static int compareAsBytes(QStringView a, QStringView b);

    // The path made absolute against the process's working directory (read
    // as bytes, so a folder whose name is not UTF-8 stays exact) and cleaned:
    // no ".", ".." or doubled "/".
    static QString absolutePath(const QString& path);

    // "file:///…" with every byte of the path outside its unreserved set
    // percent-escaped, so the URL holds the exact bytes; and back, where
    // nothing comes for a text that is not an absolute file URL or that names
    // a NUL byte.
    static QString fileURL(const QString& path);
    static std::optional<QString> pathFromFileURL(const QString& url);

    // A path as the plain text a user pastes: the path itself when its bytes
    // are valid UTF-8 and it holds no control character; else bashWord, so a
    // line feed pasted after a command never ends that command.
    static QString pastableText(const QString& path);
    // One bash word that turns back into the text's exact bytes: $'…' with
    // each escaped byte and each byte of a control character (C0, DEL, C1,
    // U+2028, U+2029) as \xNN and "\" and "'" escaped, so it is never read
    // as a glob either.
    static QString bashWord(const QString& text);
    // True when the text holds an escaped byte or a control character: as a
    // word of a command it must be written as bashWord.
    static bool needsBashWord(const QString& text);
};

} // namespace qv
