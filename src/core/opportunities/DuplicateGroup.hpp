#pragma once
// Files with identical content, as the duplicate search reports them.

#include "core/cleanup/KeptCopyError.hpp"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace qv {

// Identity is `id`.
struct DuplicateGroup {
    // The file a member's name leads to, as last inspected.
    struct MemberFile {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 links = 0; // names the file has on the disk
        bool operator==(const MemberFile&) const = default;
    };

    QUuid id;
    // Hexadecimal SHA-256 digest of the content.
    QString hash;
    // Size of each copy in bytes.
    qint64 size = 0;
    // Absolute paths of the copies. Two names of one file (hard links) are
    // two members, like copies.
    QStringList files;
    // Per member, in the order of files: its file, none when the name led to
    // no regular file. Empty until inspectMembers ran.
    std::vector<std::optional<MemberFile>> memberFiles;
    // Per member, in the order of files: why it cannot be the copy that
    // stays, none when it can. Empty until checkWhatCanStay ran: then every
    // member counts as one that can.
    std::vector<std::optional<KeptCopyError::Reason>> cannotStay;

    // (copies − 1) × size: what keeping one copy would free if every member
    // were a file of its own. Orders the groups.
    qint64 wastedBytes() const { return files.isEmpty() ? 0 : qint64(files.size() - 1) * size; }

    // How many files moving the names in `leaving` takes off the disk, as
    // the disk is now: a file goes only with its last name, so a name whose
    // file keeps another one (in the group or anywhere else) frees nothing.
    // Names that cannot be inspected free nothing. Reads the disk.
    static int filesFreed(const QStringList& leaving);

    // Inspects every member's file (lstat), replacing memberFiles. Reads the
    // disk: off the GUI thread.
    void inspectMembers();
    bool hasInspectedMembers() const { return memberFiles.size() == size_t(files.size()); }
    // Asks of every member whether it could stay while the others move
    // (CleanupExecutor::checkKeptCopy with validatePolicy), replacing
    // cannotStay. Reads the disk: off the GUI thread.
    void checkWhatCanStay(const std::function<void(const QString&)>& validatePolicy);
    bool canStay(qsizetype member) const
    {
        return cannotStay.size() != size_t(files.size()) || !cannotStay[size_t(member)];
    }
    // What a member is on the group's card: the copy that stays, a copy
    // staged for the Trash (its path among `staged`), one that can neither
    // stay nor go (cannotStay says why: gone, in a Trash, tool-managed or
    // protected), or an extra copy that may be staged or kept instead.
    enum class Role { keeper, staged, fixed, extra };
    Role roleOf(qsizetype member, const QString& keeper, const QStringList& staged) const;

    // The first member that can stay, or "" when none can.
    QString firstThatCanStay() const;
    // Why none can stay (KeptCopyError::noCopyCanStay of the members' reasons).
    QString whyNoneCanStay() const;
    // The group with only the members keep answers true for (their names
    // and what was inspected of them alike).
    template <class Keep>
    DuplicateGroup keeping(Keep keep) const
    {
        DuplicateGroup kept = *this;
        kept.files.clear();
        kept.memberFiles.clear();
        kept.cannotStay.clear();
        const bool checked = cannotStay.size() == size_t(files.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (keep(files[i])) {
                kept.files << files[i];
                if (hasInspectedMembers()) {
                    kept.memberFiles.push_back(memberFiles[size_t(i)]);
                }
                if (checked) {
                    kept.cannotStay.push_back(cannotStay[size_t(i)]);
                }
            }
        }
        return kept;
    }

    // From the inspected files (none inspected: nothing freed, no shared
    // names); no disk access.
    // The bytes moving every member but `keeper` frees: size × files freed.
    qint64 bytesFreed(const QString& keeper) const;
    // Whether a member's file has further names (hard links), here or elsewhere.
    bool hasSharedNames() const;
};

} // namespace qv
