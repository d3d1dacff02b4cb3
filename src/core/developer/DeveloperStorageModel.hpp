#pragma once
// The Developer Storage list: the developer opportunities of a scan as one
// row per measured item (visible ones, and hidden ones on request), filtered
// by category and minimum size and sorted; the categories the filter offers;
// and the screen's texts that depend only on the data. Pure functions: any
// thread, no state.
//
//   const auto rows = DeveloperStorageModel::findings(state.quickWins(), state.visibleQuickWins(),
//                                                     state.hiddenRecommendations(), std::nullopt,
//                                                     MinimumSize::any, Sort::size, false);

#include "core/developer/DeveloperFinding.hpp"
#include "core/opportunities/DeveloperCategory.hpp"
#include "core/scan/ScanModels.hpp"

#include <QDateTime>

#include <array>

#include <optional>
#include <vector>

namespace qv::DeveloperStorageModel {

enum class MinimumSize : qint64 {
    any = 0,
    mb100 = 104'857'600,
    gb1 = 1'073'741'824,
    gb10 = 10'737'418'240,
};
inline constexpr std::array<MinimumSize, 4> kMinimumSizes{MinimumSize::any, MinimumSize::mb100, MinimumSize::gb1,
                                                          MinimumSize::gb10};
// Exactly one of the four byte counts; none otherwise.
std::optional<MinimumSize> minimumSize(qint64 bytes);
// "Any size", "≥ 100 MB", "≥ 1 GB", "≥ 10 GB".
QString label(MinimumSize minimum);

enum class Sort { size, name, owner };
inline constexpr std::array<Sort, 3> kSorts{Sort::size, Sort::name, Sort::owner};
// "Size", "Name", "Owner".
QString rawValue(Sort sort);
std::optional<Sort> sort(const QString& raw);

// Rows of the developer categories (not personal files, not large media):
// the visible items of `visible`, then, with showHidden, the hidden items
// whose rule is in `inventory` (the first opportunity of a rule stands for
// it), each at least `minimum` bytes; sorted stably by `sort`, ties by id.
std::vector<DeveloperFinding> findings(const std::vector<QuickWin>& inventory, const std::vector<QuickWin>& visible,
                                       const std::vector<HiddenRecommendation>& hidden,
                                       std::optional<DeveloperCategory> category, MinimumSize minimum, Sort sort,
                                       bool showHidden);

// The developer categories present in the opportunities, in display order.
std::vector<DeveloperCategory> categories(const std::vector<QuickWin>& wins);

// True for a category the screen lists (not personal, not media).
bool isDeveloperCategory(DeveloperCategory category);

// The header's coverage line: "Scan of home · <date> · … · sizes are
// measured allocation, not promised savings, and categories can overlap".
QString coverageText(const ScanResult& scan, const std::optional<QDateTime>& viewingSavedScanFrom);

// The row's hidden label: "Category ignored", "Ignored" or "Snoozed until <date>".
QString hiddenLabel(const RecommendationPreference& preference);
// The hide controls' status: "This category is ignored", "This item is
// ignored" or "Snoozed until <date>".
QString hiddenStatus(const RecommendationPreference& preference);

// "450 findings" / "1 finding".
QString countText(qint64 total);
// The number the "Show %lld More" button offers, 0 when all are shown.
qint64 moreCount(qint64 total, qint64 shown);
inline constexpr int kPageSize = 200;

} // namespace qv::DeveloperStorageModel
