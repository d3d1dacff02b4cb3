#pragma once
// The error of reviewed cleanup: every refusal of the policy, the identity
// reader, the Review Queue and the Trash mover. `what()` and
// `errorDescription()` carry the user text, shown verbatim.
//
//   try { CleanupPolicy::validate(path, app, dataDir); }
//   catch (const CleanupPolicyError& e) { show(e.errorDescription()); }

#include <QByteArray>
#include <QString>

#include <exception>

namespace qv {

class CleanupPolicyError : public std::exception {
public:
    // Stable order; `protected_` carries an underscore only because the
    // plain word is reserved in C++.
    enum class Kind {
        toolManaged,
        protected_,
        unavailable,
        changed,
        synthetic,
        busy,
        overlappingSelection,
        unreadable,
        repositoryStore
    };

    static CleanupPolicyError toolManaged(const QString& owner) { return {Kind::toolManaged, owner}; }
    static CleanupPolicyError protected_() { return {Kind::protected_, {}}; }
    static CleanupPolicyError unavailable() { return {Kind::unavailable, {}}; }
    static CleanupPolicyError changed() { return {Kind::changed, {}}; }
    static CleanupPolicyError synthetic() { return {Kind::synthetic, {}}; }
    static CleanupPolicyError busy() { return {Kind::busy, {}}; }
    static CleanupPolicyError overlappingSelection() { return {Kind::overlappingSelection, {}}; }
    // A folder whose contents cannot be listed: what it holds cannot be reviewed.
    static CleanupPolicyError unreadable() { return {Kind::unreadable, {}}; }
    // A repository's own store or what it holds: moving any of it breaks the
    // repository. The folder named may go whole: the project folder holding
    // ".git", or a bare repository (`bare`), which is its own store.
    static CleanupPolicyError repositoryStore(const QString& repository, bool bare = false)
    {
        return {Kind::repositoryStore, repository, bare};
    }

    Kind kind() const { return kind_; }
    // The owner name of `toolManaged`; empty for the other cases.
    const QString& owner() const { return kind_ == Kind::toolManaged ? owner_ : empty(); }
    // The folder `repositoryStore` names; empty for the other cases.
    const QString& repository() const { return kind_ == Kind::repositoryStore ? owner_ : empty(); }
    // Never empty.
    QString errorDescription() const;
    const char* what() const noexcept override { return text_.constData(); }

    bool operator==(const CleanupPolicyError& other) const
    {
        return kind_ == other.kind_ && owner_ == other.owner_ && bare_ == other.bare_;
    }

private:
    CleanupPolicyError(Kind kind, QString owner, bool bare = false);
    static const QString& empty();

    Kind kind_;
    QString owner_; // or the repository's folder
    bool bare_ = false;
    QByteArray text_;
};

} // namespace qv
