#pragma once
// The band above the chart that says where the scan's review opportunities
// stand (being found, failed, all hidden, none) or shows up to five of them
// as cards, links to the Developer Storage screen, and counts the hidden
// suggestions with a way to manage them. It finds, stages and hides nothing.
//
// By default the strip reads the model's visible and hidden lists and opens
// a card's review guide through the model; `source` and `inspect` replace
// those reads and that action (tests). The cards are the model's review
// selection (at most five, none overlapping) of the visible list.

#include "core/layout/ExploreRules.hpp"
#include "core/opportunities/QuickWin.hpp"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace qv {

class AppState;

class ReviewOpportunitiesStrip : public QWidget {
    Q_OBJECT
public:
    struct Opportunities {
        // Left after hide and snooze choices, in the order to show.
        std::vector<QuickWin> visible;
        // Any opportunity found before those choices.
        bool anyFound = false;
        qint64 hiddenCount = 0;
    };

    explicit ReviewOpportunitiesStrip(AppState& state, QWidget* parent = nullptr);

    void refresh();

    std::function<Opportunities()> source;
    std::function<void(const QuickWin&)> inspect;
    std::function<void()> manageHidden;

    ExploreRules::StripState shownState() const { return shown_; }
    // The text of the main block (message, error or progress label).
    QString messageText() const;
    int cardCount() const { return cardCount_; }
    QString hiddenRowText() const;

private:
    void clearBlock();
    QWidget* card(const QuickWin& win);

    AppState& state_;
    ExploreRules::StripState shown_ = ExploreRules::StripState::none;
    int cardCount_ = 0;
    QString message_;
    QVBoxLayout* block_;
    QWidget* hiddenRow_;
    QLabel* hiddenText_;
    qint64 hiddenCount_ = 0;
    bool built_ = false;
    QString signature_;
};

} // namespace qv
