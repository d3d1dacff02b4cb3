#pragma once
// A text as one word of a command line we show for the user to paste into a
// shell (we never run a shell ourselves): single-quoted, each ' inside
// closed, escaped and reopened; a text holding a control character or a byte
// that is not UTF-8 as the bash word of its exact bytes
// (FileNameCodec::bashWord), so a line feed never ends the command.
//
//   "claude mcp add quorvane -- " + shellQuoted(path) + " mcp"

#include "core/foundation/FileNameCodec.hpp"

#include <QLatin1String>
#include <QString>

namespace qv {

inline QString shellQuoted(const QString& text)
{
    if (FileNameCodec::needsBashWord(text)) {
        return FileNameCodec::bashWord(text);
    }
    QString body = text;
    body.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + body + u'\'';
}

} // namespace qv
