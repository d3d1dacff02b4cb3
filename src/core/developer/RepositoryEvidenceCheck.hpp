#pragma once
// The dependency evidence of a list of folders, checked in the background
// (RepositoryEvidence::observe through LatestRun): only the newest list's
// observations arrive; a list replaced while it is checked is dropped.
//
//   RepositoryEvidenceCheck check;
//   connect(&check, &RepositoryEvidenceCheck::finished, view, &View::show);
//   check.setFolders(win.paths);   // starts
//
// GUI thread only; destroying the check waits for a running one (existence
// tests only: it ends soon).

#include "core/foundation/LatestRun.hpp"

#include <QObject>
#include <QStringList>

namespace qv {

class RepositoryEvidenceCheck : public QObject {
    Q_OBJECT
public:
    explicit RepositoryEvidenceCheck(QObject* parent = nullptr);

    // Starts over with these folders; the observations are empty until they arrive.
    void setFolders(QStringList folders);

    bool isChecking() const { return checking_; }
    // The newest list's observations (RepositoryEvidence::observe).
    const QStringList& observations() const { return observations_; }

signals:
    void finished();

private:
    QStringList observations_;
    bool checking_ = false;
    LatestRun run_;
};

} // namespace qv
