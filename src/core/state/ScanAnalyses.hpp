#pragma once
// What is computed from the shown scan: age, file types, review
// opportunities (all, visible and hidden), duplicates and the chosen copies
// to keep, the opportunity under review and the comparison baseline.
// Written by AppState's analysis operations.
//
// GUI thread only. Every setter stores the value and emits its own signal,
// then changed(), for an observer of the whole part.

#include "core/comparison/ScanSnapshot.hpp"
#include "core/opportunities/AgeAnalysis.hpp"
#include "core/opportunities/DuplicateGroup.hpp"
#include "core/opportunities/QuickWin.hpp"
#include "core/opportunities/RecommendationVisibility.hpp"
#include "core/scan/FileTypeBreakdown.hpp"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace qv {

class ScanAnalyses : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDiscoveringOpportunities READ isDiscoveringOpportunities NOTIFY isDiscoveringOpportunitiesChanged)
    Q_PROPERTY(bool isApplyingVisibility READ isApplyingVisibility NOTIFY isApplyingVisibilityChanged)
    Q_PROPERTY(bool isFindingDuplicates READ isFindingDuplicates NOTIFY isFindingDuplicatesChanged)

public:
    explicit ScanAnalyses(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<AgeAnalysis>& age() const { return age_; }
    void setAge(std::optional<AgeAnalysis> value);
    const std::optional<FileTypeBreakdown>& fileTypes() const { return fileTypes_; }
    void setFileTypes(std::optional<FileTypeBreakdown> value);
    const std::vector<QuickWin>& quickWins() const { return quickWins_; }
    void setQuickWins(std::vector<QuickWin> value);
    // What is left after the user's choices (possibly narrowed), and the
    // hidden items with the choice hiding each.
    const std::vector<QuickWin>& visibleQuickWins() const { return visibleQuickWins_; }
    void setVisibleQuickWins(std::vector<QuickWin> value);
    const std::vector<HiddenRecommendation>& hiddenRecommendations() const { return hiddenRecommendations_; }
    void setHiddenRecommendations(std::vector<HiddenRecommendation> value);
    bool isDiscoveringOpportunities() const { return isDiscoveringOpportunities_; }
    void setIsDiscoveringOpportunities(bool value);
    bool isApplyingVisibility() const { return isApplyingVisibility_; }
    void setIsApplyingVisibility(bool value);
    const std::optional<QString>& opportunityError() const { return opportunityError_; }
    void setOpportunityError(std::optional<QString> value);
    // The comparison point chosen as baseline; cleared when a result is shown.
    const std::optional<ScanSnapshot>& compareAgainst() const { return compareAgainst_; }
    void setCompareAgainst(std::optional<ScanSnapshot> value);
    // The opportunity whose review guide is open.
    const std::optional<QuickWin>& reviewingOpportunity() const { return reviewingOpportunity_; }
    void setReviewingOpportunity(std::optional<QuickWin> value);
    // Duplicate groups of the shown scan; emptied when a scan begins.
    const std::vector<DuplicateGroup>& duplicates() const { return duplicates_; }
    void setDuplicates(std::vector<DuplicateGroup> value);
    bool isFindingDuplicates() const { return isFindingDuplicates_; }
    void setIsFindingDuplicates(bool value);
    // The copy to keep per duplicate group, as the user chose it.
    const QHash<QString, QString>& duplicateKeepers() const { return duplicateKeepers_; }
    void setDuplicateKeepers(QHash<QString, QString> value);

signals:
    // After every change below.
    void changed();

    void ageChanged();
    void fileTypesChanged();
    void quickWinsChanged();
    void visibleQuickWinsChanged();
    void hiddenRecommendationsChanged();
    void isDiscoveringOpportunitiesChanged();
    void isApplyingVisibilityChanged();
    void opportunityErrorChanged();
    void compareAgainstChanged();
    void reviewingOpportunityChanged();
    void duplicatesChanged();
    void isFindingDuplicatesChanged();
    void duplicateKeepersChanged();

private:
    std::optional<AgeAnalysis> age_;
    std::optional<FileTypeBreakdown> fileTypes_;
    std::vector<QuickWin> quickWins_;
    std::vector<QuickWin> visibleQuickWins_;
    std::vector<HiddenRecommendation> hiddenRecommendations_;
    bool isDiscoveringOpportunities_ = false;
    bool isApplyingVisibility_ = false;
    std::optional<QString> opportunityError_;
    std::optional<ScanSnapshot> compareAgainst_;
    std::optional<QuickWin> reviewingOpportunity_;
    std::vector<DuplicateGroup> duplicates_;
    bool isFindingDuplicates_ = false;
    QHash<QString, QString> duplicateKeepers_;
};

} // namespace qv
