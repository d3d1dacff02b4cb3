#pragma once
// One row of the Developer Storage list: one measured item of one review
// opportunity, and the choice that hides it when it is listed as hidden.
// Plain value; any thread.

#include "core/opportunities/RecommendationVisibility.hpp"

#include <QString>

#include <optional>

namespace qv {

struct DeveloperFinding {
    QuickWin win;
    QuickWinItem item;
    std::optional<RecommendationPreference> hiddenBy;

    // "<ruleID>|<item path>": the same for a visible and a hidden row.
    QString id() const { return win.ruleID + QLatin1Char('|') + item.path; }

    // Same id, same hiding choice (by its id) and the same item; the rest of
    // `win` takes no part.
    bool operator==(const DeveloperFinding& other) const
    {
        const auto choice = [](const DeveloperFinding& f) {
            return f.hiddenBy ? std::optional<QUuid>(f.hiddenBy->id) : std::nullopt;
        };
        return id() == other.id() && choice(*this) == choice(other) && item == other.item;
    }
};

} // namespace qv
