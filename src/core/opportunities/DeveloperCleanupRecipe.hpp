#pragma once
// The short review guide of one rule: who owns the storage, what to check
// before reviewing it, how to go about it and what to do afterwards. Fixed
// texts chosen by rule id (older rules by their old title); nothing is stored
// and nothing on disk changes. Pure: any thread.
//
//   if (const auto recipe = DeveloperCleanupRecipe::forRule(win.ruleID, win.title,
//                                                           win.requiresToolManagedCleanup)) { … }

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

struct DeveloperCleanupRecipe {
    QString owner;
    QStringList beforeReview;
    QString approach;
    QString afterReview;

    // The guide of the rule, or none. A rule id of the old-title table is
    // looked up by its own old title (never by `title`); any other id falls
    // back to `title` as an old title. Comparisons are exact.
    static std::optional<DeveloperCleanupRecipe> forRule(const QString& ruleID, const QString& title,
                                                         bool toolManaged);
};

} // namespace qv
