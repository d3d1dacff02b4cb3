/*
 * Words the refusals shown when a copy cannot be the one that stays, either for a single kept copy
 * or for a whole group. The constructor renders the single-copy sentence once and stores it as
 * UTF-8, so what() can hand out a pointer that lives as long as the exception.
 */
#include "core/cleanup/KeptCopyError.hpp"

#include "core/foundation/FileNameCodec.hpp"

#include <QStringList>

#include <algorithm>

namespace qv {

namespace {

QString where(KeptCopyError::Reason reason, const QString& owner)
{
    switch (reason) {
    case KeptCopyError::Reason::missing: return QStringLiteral("missing or inaccessible");
    case KeptCopyError::Reason::inTrash: return QStringLiteral("in the Trash");
    case KeptCopyError::Reason::toolManaged:
        return owner.isEmpty() ? QStringLiteral("storage that another tool manages")
                               : "storage that " + owner + " manages";
    case KeptCopyError::Reason::protected_: return QStringLiteral("in a protected location");
    }
    // Reached only by a value outside the enum; the switch has no default.
    return QStringLiteral("in a protected location");
}

} // namespace

// errorDescription() reads the path, reason and owner, so text_ must stay the last member
// declared: members are initialised in declaration order.
KeptCopyError::KeptCopyError(QString keptCopy, Reason reason, QString owner)
    : keptCopy_(std::move(keptCopy)), reason_(reason), owner_(std::move(owner)), text_(errorDescription().toUtf8())
{
}

QString KeptCopyError::errorDescription() const
{
    return "Its kept copy " + FileNameCodec::displayable(keptCopy_) + " is " + where(reason_, owner_) +
           ". Choose another copy to keep.";
}

QString KeptCopyError::noCopyCanStay(const std::vector<Reason>& reasons)
{
    QStringList parts;
    // Walking the fixed list instead of the input sets the order and drops duplicates:
    // {protected_, missing, missing} gives "missing or in a protected location".
    for (const Reason reason : {Reason::missing, Reason::inTrash, Reason::toolManaged, Reason::protected_}) {
        if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) {
            continue;
        }
        switch (reason) {
        case Reason::missing: parts << QStringLiteral("missing"); break;
        case Reason::inTrash: parts << QStringLiteral("in the Trash"); break;
        // Several copies may belong to several tools: the group names none.
        case Reason::toolManaged: parts << QStringLiteral("managed by another tool"); break;
        case Reason::protected_: parts << QStringLiteral("in a protected location"); break;
        }
    }
    // An empty input is worded as "missing"; this also guarantees that takeLast() below has an
    // element to take.
    if (parts.isEmpty()) {
        parts << QStringLiteral("missing");
    }
    // The last part is split off to be joined with "or": three parts read "missing, in the Trash
    // or managed by another tool".
    const QString last = parts.takeLast();
    const QString each = parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + " or " + last;
    return "Nothing here can be staged: one copy must stay, and every copy is " + each + ".";
}

} // namespace qv
