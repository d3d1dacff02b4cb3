#pragma once
// "Current dependency evidence": for up to eight dependency folders, whether
// the manifest, lockfiles and Git metadata sit beside each one, and a
// reminder that they prove nothing about rebuilding. The existence tests run
// off the GUI thread; only the newest run's result is shown.
//
//   auto* evidence = new RepositoryEvidenceView(win.paths, parent);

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

    bool isChecking() const { return checking_; }
    const QStringList& observations() const { return observations_; }

signals:
    void finished();

private:
    void start();
    void apply(quint64 run, QStringList lines);

    QStringList folders_;
    QStringList observations_;
    bool checking_ = true;
    quint64 run_ = 0;
    QWidget* progress_;
    QLabel* emptyText_;
    QVBoxLayout* lines_;
};

} // namespace qv
