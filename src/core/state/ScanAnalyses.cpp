/*
 * The setters pass each analysis result on to publishPart, so the store and its two signals are
 * finished when a setter returns. Nothing is computed or derived here: related fields, such as all
 * opportunities and the visible ones, are set one by one and agree only once the caller has set
 * them all.
 */
#include "core/state/ScanAnalyses.hpp"

#include "core/state/ModelPart.hpp"

namespace qv {

void ScanAnalyses::setAge(std::optional<AgeAnalysis> value)
{
    publishPart(this, age_, std::move(value), &ScanAnalyses::ageChanged);
}

void ScanAnalyses::setFileTypes(std::optional<FileTypeBreakdown> value)
{
    publishPart(this, fileTypes_, std::move(value), &ScanAnalyses::fileTypesChanged);
}

// Leaves visibleQuickWins_ and hiddenRecommendations_ as they were; until both are set again they
// still describe the previous list.
void ScanAnalyses::setQuickWins(std::vector<QuickWin> value)
{
    publishPart(this, quickWins_, std::move(value), &ScanAnalyses::quickWinsChanged);
}

void ScanAnalyses::setVisibleQuickWins(std::vector<QuickWin> value)
{
    publishPart(this, visibleQuickWins_, std::move(value), &ScanAnalyses::visibleQuickWinsChanged);
}

void ScanAnalyses::setHiddenRecommendations(std::vector<HiddenRecommendation> value)
{
    publishPart(this, hiddenRecommendations_, std::move(value), &ScanAnalyses::hiddenRecommendationsChanged);
}

void ScanAnalyses::setIsDiscoveringOpportunities(bool value)
{
    publishPart(this, isDiscoveringOpportunities_, std::move(value), &ScanAnalyses::isDiscoveringOpportunitiesChanged);
}

void ScanAnalyses::setIsApplyingVisibility(bool value)
{
    publishPart(this, isApplyingVisibility_, std::move(value), &ScanAnalyses::isApplyingVisibilityChanged);
}

// nullopt clears the error. An empty string is still a value, so a test with has_value() would
// report an error.
void ScanAnalyses::setOpportunityError(std::optional<QString> value)
{
    publishPart(this, opportunityError_, std::move(value), &ScanAnalyses::opportunityErrorChanged);
}

void ScanAnalyses::setCompareAgainst(std::optional<ScanSnapshot> value)
{
    publishPart(this, compareAgainst_, std::move(value), &ScanAnalyses::compareAgainstChanged);
}

void ScanAnalyses::setReviewingOpportunity(std::optional<QuickWin> value)
{
    publishPart(this, reviewingOpportunity_, std::move(value), &ScanAnalyses::reviewingOpportunityChanged);
}

// The chosen keepers stay in duplicateKeepers_ when the groups are replaced or emptied; dropping
// them takes a separate setDuplicateKeepers call.
void ScanAnalyses::setDuplicates(std::vector<DuplicateGroup> value)
{
    publishPart(this, duplicates_, std::move(value), &ScanAnalyses::duplicatesChanged);
}

void ScanAnalyses::setIsFindingDuplicates(bool value)
{
    publishPart(this, isFindingDuplicates_, std::move(value), &ScanAnalyses::isFindingDuplicatesChanged);
}

void ScanAnalyses::setDuplicateKeepers(QHash<QString, QString> value)
{
    publishPart(this, duplicateKeepers_, std::move(value), &ScanAnalyses::duplicateKeepersChanged);
}

} // namespace qv
