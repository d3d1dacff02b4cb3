#pragma once
// A text as one word of a command line we show for the user to paste into a
// shell (we never run a shell ourselves): single-quoted, each ' inside
// closed, escaped and reopened, which holds a tab or a line feed literally
// in every POSIX shell; a text holding a byte that is not UTF-8 as the bash
// word of its exact bytes (FileNameCodec::bashWord), since no text of ours
// can carry that byte.
//
//   "claude mcp add quorvane -- " + shellQuoted(path) + " mcp"

#include "core/foundation/FileNameCodec.hpp"

#include <QLatin1String>
#include <QString>

namespace qv {

inline QString shellQuoted(const QString& text)
{
    if (FileNameCodec::hasEscapes(text)) {
        return FileNameCodec::bashWord(text);
    }
    QString body = text;
    body.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + body + u'\'';
}

} // namespace qv
