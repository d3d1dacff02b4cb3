#pragma once
// Which listed Developer Storage findings the project-cache check refuses,
// so that a row says so before the finding is opened. The findings whose
// item is a project cache (checkoutOf) are examined one after another on
// this object's own pool, in the order given, each once until clear();
// the open finding's own, fresher answer replaces a verdict (record).
//
//   ProjectCacheVerdicts verdicts;
//   connect(&verdicts, &ProjectCacheVerdicts::changed, view, &View::markRow);
//   verdicts.judge(shownFindings);          // starts with the ones not judged yet
//   verdicts.refusal(finding.id());         // the reason, once refused
//
// GUI thread only. Destroying it asks the running examination to stop and
// waits for it.

#include "core/developer/DeveloperFinding.hpp"
#include "core/developer/ProjectRepositories.hpp"

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace qv {

class ProjectCacheVerdicts : public QObject {
    Q_OBJECT
public:
    explicit ProjectCacheVerdicts(QObject* parent = nullptr);
    ~ProjectCacheVerdicts() override;

    // The checkout whose project-cache check a finding must pass before it is
    // offered for staging (ProjectCacheCheck::projectRoot of the item it
    // stages); none for a tool-managed finding, which is never staged.
    static std::optional<QString> checkoutOf(const DeveloperFinding& finding);

    // How a folder is examined (tests replace it) and with what.
    ProjectRepositories::Examine examine = ProjectRepositories::examine;
    ProjectRepositories::Examination setup;

    // Queues the findings that are project caches and have no verdict yet.
    void judge(const std::vector<DeveloperFinding>& findings);
    // The refusal's text once the finding was refused; none while unknown,
    // when it passed, or when it is no project cache.
    std::optional<QString> refusal(const QString& findingID) const;
    bool isJudged(const QString& findingID) const { return verdicts_.contains(findingID); }
    // A fresher answer for one finding: its refusal, or none when it passed.
    void record(const QString& findingID, const std::optional<QString>& refusal);
    // Forgets every verdict and stops the examinations (another scan).
    void clear();

signals:
    void changed(const QString& findingID);

private:
    struct Pending {
        QString id;
        ProjectCheckout::Location cache;
        QString root;
    };
    void next();

    QHash<QString, std::optional<QString>> verdicts_;
    std::deque<Pending> pending_;
    QString running_; // the finding being examined; empty when none
    std::shared_ptr<std::stop_source> stop_;
    // Last, so it is waited for first.
    QThreadPool pool_;
};

} // namespace qv
