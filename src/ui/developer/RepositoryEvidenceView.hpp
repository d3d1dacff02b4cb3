#pragma once
// "Current dependency evidence": for up to eight dependency folders, whether
// the manifest, lockfiles and Git metadata sit beside each one, and a
// reminder that they prove nothing about rebuilding. The existence tests run
// off the GUI thread (RepositoryEvidenceCheck); only the newest run's result
// is shown.
//
//   auto* evidence = new RepositoryEvidenceView(win.paths, parent);

#include "core/developer/RepositoryEvidenceCheck.hpp"

#include <QStringList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace qv {

class RepositoryEvidenceView : public QWidget {
    Q_OBJECT
public:
    explicit RepositoryEvidenceView(QStringList folders, QWidget* parent = nullptr);

    // Starts over with new folders (the shown run's result is then dropped).
    void setFolders(QStringList folders);

    bool isChecking() const { return check_.isChecking(); }
    const QStringList& observations() const { return check_.observations(); }

signals:
    void finished();

private:
    void apply();

    RepositoryEvidenceCheck check_;
    QWidget* progress_;
    QLabel* emptyText_;
    QVBoxLayout* lines_;
};

} // namespace qv
