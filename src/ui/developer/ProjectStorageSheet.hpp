#pragma once
// The Projects & Worktrees sheet: the Git checkouts a scan recorded, grouped
// by repository (a main checkout with its linked worktrees under one key),
// each with the dependency and build folders inside it. A folder can be
// revealed, examined with Git ("Check for cleanup") and, once that passes,
// added to the Review Queue as a project cache (the mover repeats the
// checks before it moves anything).
//
// The inventory and its grouping are read off the GUI thread each time the
// sheet is made; an examination runs off the GUI thread per folder, on the
// sheet's own pool, which the sheet stops and waits for when it goes. GUI thread only.

#include "core/developer/ProjectRepositories.hpp"

#include <QDialog>
#include <QThreadPool>

#include <map>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qv {

class AppState;

class ProjectStorageSheet : public QDialog {
    Q_OBJECT
public:
    // gitPath: how repository keys are asked of Git (tests may replace it).
    ProjectStorageSheet(AppState& state, ScanResult scan, QWidget* parent = nullptr,
                        ProjectRepositories::GitPath gitPath = ProjectRepositories::defaultGitPath());
    ~ProjectStorageSheet() override;

    bool isLoaded() const { return loaded_; }
    const std::map<QString, std::vector<ProjectCheckout>>& groups() const { return groups_; }
    // The texts the content shows (headers, rows, messages), in order.
    QStringList shownTexts() const;
    // Expands every checkout (all start collapsed).
    void expandAll();
    // Where examinations run Git (tests point it at a real git).
    ProjectRepositories::Examination examination;
    // How a folder is examined (tests may replace it); it gets the sheet's stop token.
    ProjectRepositories::Examine examine = ProjectRepositories::examine;

signals:
    void loadedChanged();
    // A folder row finished an examination or a staging attempt.
    void rowSettled();

private:
    void showContent();
    QWidget* checkoutBlock(const ProjectCheckout& checkout, QWidget* parent);
    QWidget* cacheRow(const ProjectCheckout::Location& cache, const QString& root, QWidget* parent);

    AppState& state_;
    ScanResult scan_;
    std::shared_ptr<std::stop_source> stop_;
    std::map<QString, std::vector<ProjectCheckout>> groups_;
    bool loaded_ = false;
    std::optional<QString> error_;
    QVBoxLayout* content_;
    QWidget* host_;
    // Last, so it is destroyed first: the sheet asks its work to stop and waits for it.
    QThreadPool pool_;
};

} // namespace qv
