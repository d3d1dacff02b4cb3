#pragma once
// How much one recorded path grew inside a window of the growth ledger.

#include <QDateTime>
#include <QString>

namespace qv {

struct GrowthDelta {
    QString path;
    // Last component of `path` ("/" for the root).
    QString name;
    // Bytes of the path's first sample in the window.
    qint64 previousBytes = 0;
    // Bytes of its last sample in the window.
    qint64 currentBytes = 0;
    // Time of that first sample (not the start of the window).
    QDateTime since;

    qint64 growth() const { return currentBytes - previousBytes; }
    bool operator==(const GrowthDelta& other) const = default;
};

} // namespace qv
