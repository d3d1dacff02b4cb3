#pragma once
// Why a file cannot be the copy that stays while a duplicate of it moves to
// the Trash. The refusal names the kept copy, so the person is never told
// that the copy they staged is the one at fault.
//
//   try { CleanupExecutor::checkKeptCopy(kept, validatePolicy); }
//   catch (const KeptCopyError& e) { show(item.name + ": " + e.errorDescription()); }
//
// what() and errorDescription() carry the same user text.

#include <QByteArray>
#include <QString>

#include <exception>
#include <vector>

namespace qv {

class KeptCopyError : public std::exception {
public:
    // In the order the checks run.
    enum class Reason { missing, inTrash, toolManaged, protected_ };

    KeptCopyError(QString keptCopy, Reason reason, QString owner = {});

    const QString& keptCopy() const { return keptCopy_; }
    Reason reason() const { return reason_; }
    // The tool of toolManaged; empty for the other reasons.
    const QString& owner() const { return owner_; }
    // "Its kept copy <path> is in a protected location. Choose another copy to
    // keep.", the path in its displayable form.
    QString errorDescription() const;
    const char* what() const noexcept override { return text_.constData(); }

    // Why a group offers nothing to stage when none of its copies can stay:
    // the reasons of its copies, each named once, in the order of Reason.
    static QString noCopyCanStay(const std::vector<Reason>& reasons);

private:
    QString keptCopy_;
    Reason reason_;
    QString owner_;
    QByteArray text_;
};

} // namespace qv
