#pragma once
// A text as one word of a command line we show for the user to paste into a
// shell (we never run a shell ourselves): single-quoted, each ' inside
// closed, escaped and reopened.
//
//   "claude mcp add quorvane -- " + shellQuoted(path) + " mcp"

#include <QLatin1String>
#include <QString>

namespace qv {

inline QString shellQuoted(const QString& text)
{
    QString body = text;
    body.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + body + u'\'';
}

} // namespace qv
