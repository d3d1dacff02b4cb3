/*
 * Works out what removing members of a duplicate group would free and which members may stay.
 * inspectMembers() and checkWhatCanStay() each fill a list parallel to files, so both must run
 * again when files changes. bytesFreed() and hasSharedNames() then answer from the stored
 * inspection, whereas filesFreed() looks at the disk on each call. Both counts go through
 * freedFiles(), which treats names with the same device and inode as one file.
 */
#include "core/opportunities/DuplicateGroup.hpp"
#include "core/cleanup/CleanupExecutor.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QHash>
#include <QPair>
#include <QSet>

#include <functional>

#include <sys/stat.h>

namespace qv {

namespace {

std::optional<DuplicateGroup::MemberFile> inspected(const QString& name)
{
    struct stat st {};
    // lstat() does not follow symbolic links, so a link is rejected as not regular instead of
    // being counted as its target.
    if (::lstat(FileNameCodec::encode(name).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return DuplicateGroup::MemberFile{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_nlink)};
}

// Files that go once every name of `leaving` goes; a name listed twice counts once.
int freedFiles(const QStringList& leaving, const std::function<std::optional<DuplicateGroup::MemberFile>(qsizetype)>& fileOf)
{
    struct File {
        qint64 names = 0; // of `leaving`
        qint64 links = 0; // on the disk
    };
    QHash<QPair<quint64, quint64>, File> files;
    QSet<QString> seen;
    for (qsizetype i = 0; i < leaving.size(); ++i) {
        if (seen.contains(leaving[i])) {
            continue;
        }
        seen.insert(leaving[i]);
        // The index is the position in leaving, so a caller that answers from a stored list must
        // keep it parallel to leaving.
        const std::optional<DuplicateGroup::MemberFile> member = fileOf(i);
        if (!member) {
            continue;
        }
        File& file = files[{member->device, member->inode}];
        file.names += 1;
        file.links = member->links;
    }
    int freed = 0;
    for (const File& file : files) {
        // A file's space comes back only when its last name goes. With two names leaving, a file
        // with 2 links counts as freed; one with 3 links still has a name elsewhere and does not.
        freed += file.names >= file.links ? 1 : 0;
    }
    return freed;
}

} // namespace

int DuplicateGroup::filesFreed(const QStringList& leaving)
{
    return freedFiles(leaving, [&](qsizetype i) { return inspected(leaving[i]); });
}

void DuplicateGroup::inspectMembers()
{
    memberFiles.clear();
    memberFiles.reserve(size_t(files.size()));
    for (const QString& name : files) {
        memberFiles.push_back(inspected(name));
    }
}

void DuplicateGroup::checkWhatCanStay(const std::function<void(const QString&)>& validatePolicy)
{
    cannotStay.clear();
    cannotStay.reserve(size_t(files.size()));
    for (const QString& name : files) {
        try {
            CleanupExecutor::checkKeptCopy(name, validatePolicy);
            // An empty entry means the copy can stay. Each path through the try block adds one
            // entry, which keeps the list aligned with files.
            cannotStay.push_back(std::nullopt);
        } catch (const KeptCopyError& refusal) {
            cannotStay.push_back(refusal.reason());
        } catch (...) {
            // An unexpected failure counts as a refusal, so a copy that could not be checked is
            // not offered as the one to keep.
            cannotStay.push_back(KeptCopyError::Reason::protected_);
        }
    }
}

QString DuplicateGroup::firstThatCanStay() const
{
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (canStay(i)) {
            return files[i];
        }
    }
    return {};
}

DuplicateGroup::Role DuplicateGroup::roleOf(qsizetype member, const QString& keeper, const QStringList& staged) const
{
    const QString& file = files[member];
    // Tested before the staged list, so a file named in both is reported as the keeper. An empty
    // keeper means none is chosen.
    if (!keeper.isEmpty() && file == keeper) {
        return Role::keeper;
    }
    if (staged.contains(file)) {
        return Role::staged;
    }
    // What cannot stay cannot be staged either: the policy and the checks
    // that refuse it as the kept copy refuse it as the staged one.
    return canStay(member) ? Role::extra : Role::fixed;
}

QString DuplicateGroup::whyNoneCanStay() const
{
    std::vector<KeptCopyError::Reason> reasons;
    for (const std::optional<KeptCopyError::Reason>& reason : cannotStay) {
        if (reason) {
            reasons.push_back(*reason);
        }
    }
    return KeptCopyError::noCopyCanStay(reasons);
}

qint64 DuplicateGroup::bytesFreed(const QString& keeper) const
{
    // Without an inspection the links are unknown, so nothing is promised.
    if (!hasInspectedMembers()) {
        return 0;
    }
    QStringList leaving;
    std::vector<std::optional<MemberFile>> leavingFiles;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (files[i] != keeper) {
            leaving << files[i];
            leavingFiles.push_back(memberFiles[size_t(i)]);
        }
    }
    // With size 100, keeper a, its hard link b and a separate copy c, the names b and c leave. The
    // file of b has 2 links but loses only one name, c loses its only one, so the result is 100.
    return qint64(freedFiles(leaving, [&](qsizetype i) { return leavingFiles[size_t(i)]; })) * size;
}

bool DuplicateGroup::hasSharedNames() const
{
    for (const std::optional<MemberFile>& member : memberFiles) {
        // The link count covers names outside the group as well, so a single member can be enough.
        if (member && member->links > 1) {
            return true;
        }
    }
    return false;
}

} // namespace qv
