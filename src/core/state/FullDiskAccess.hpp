#pragma once
// Whether the application can read the whole disk.
//
// Linux has no such permission to grant: access is what the account may
// read. The probe tries to list locations that only an account with full
// read access can list; listing any one of them counts as granted. Without
// it a scan of "/" still runs and skips what it cannot read.

#include <QString>
#include <QStringList>

namespace qv {

class FullDiskAccess {
public:
    // "/root" (the administrator's home) and "/etc/ssl/private" (private keys).
    static QStringList defaultProbes();
    // True when one probe exists and its contents can be listed. Fresh on
    // every call.
    static bool isGranted(const QStringList& probes);
    static bool isGranted();
};

} // namespace qv
