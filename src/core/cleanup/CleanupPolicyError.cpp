/*
 * Turns a kind of refusal into the sentence the user reads. The constructor composes the text once
 * and keeps it as UTF-8 for what(), while errorDescription() composes it again at each call from
 * the kind and the stored owner or folder.
 */
#include "core/cleanup/CleanupPolicyError.hpp"

#include "core/foundation/FileNameCodec.hpp"

namespace qv {

CleanupPolicyError::CleanupPolicyError(Kind kind, QString owner, bool bare)
    : kind_(kind), owner_(std::move(owner)), bare_(bare)
{
    // errorDescription() reads kind_, owner_ and bare_, so this must follow their initialisation.
    // what() returns a pointer into text_, valid as long as the error lives.
    text_ = errorDescription().toUtf8();
}

const QString& CleanupPolicyError::empty()
{
    // owner() and repository() return references, so the empty answer needs an object that
    // outlives the call.
    static const QString none;
    return none;
}

QString CleanupPolicyError::errorDescription() const
{
    switch (kind_) {
    case Kind::toolManaged:
        return "Use " + owner_ + " to manage this storage. Quorvane cannot add it to the Review Queue.";
    case Kind::protected_: return "This location is protected. Choose individual personal files instead.";
    case Kind::unavailable: return "The item cannot be verified. It may be missing or inaccessible.";
    case Kind::changed: return "The item changed since it was staged. Remove it and review it again.";
    case Kind::synthetic: return "This is a summary, not a file. Open its folder to review individual items.";
    case Kind::busy: return "Wait for the current cleanup to finish.";
    case Kind::overlappingSelection:
        return "This folder contains items already staged. Remove those selections first, then explicitly review "
               "the whole folder and all its contents.";
    case Kind::unreadable:
        return "This folder cannot be read, so what it holds cannot be reviewed. To include it, give your account "
               "read permission on it, then scan again.";
    case Kind::repositoryStore: {
        // The last path component is the name: "/home/u/app" gives "app". For "/" that component
        // would be empty, so the path itself is shown.
        const QString name = owner_ == "/" ? owner_ : owner_.section('/', -1);
        return QString::fromUtf8("Repository data of \u201c") + FileNameCodec::displayable(name) +
               QString::fromUtf8("\u201d (") + FileNameCodec::displayable(owner_) +
               (bare_ ? QStringLiteral(") may contain local commits or edits. Review the whole repository instead.")
                      : QStringLiteral(") may contain local commits or edits. Review the whole project folder instead."));
    }
    }
    return "This location is protected. Choose individual personal files instead.";
}

} // namespace qv
