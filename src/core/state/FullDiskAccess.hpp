#pragma once
// Whether the application can read the whole disk.
//
// Linux has no such permission to grant: access is what the account may
// read, so it counts as granted for every user and the access sheet is never
// shown by a scan. Folders the account cannot read are counted as skipped
// by the scan, as everywhere.

namespace qv {

class FullDiskAccess {
public:
    static bool isGranted() { return true; }
};

} // namespace qv
