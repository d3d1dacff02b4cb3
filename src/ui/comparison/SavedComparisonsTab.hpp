#pragma once
// The Saved Comparisons screen: the saved comparison points as cards, saving
// the current scan as a new one, comparing one with the current scan (the
// dashboard opens inside its card) and deleting one after a confirmation.
// Its state is a SavedComparisons object that lives as long as the screen:
// leaving the screen drops any comparison under way or shown. GUI thread only.

#include "ui/theme/QueuedCall.hpp"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qv {

class AppState;
class BusyIndicator;
class SavedComparisons;
struct ScanSnapshot;
class WrapAnywhereText;

class SavedComparisonsTab : public QWidget {
    Q_OBJECT
public:
    explicit SavedComparisonsTab(AppState& state, QWidget* parent = nullptr);
    ~SavedComparisonsTab() override;

    SavedComparisons& model() const { return *model_; }
    QPushButton* saveButton() const { return save_; }
    // The list's content (cards, or the placeholder); rebuilt on every change.
    QWidget* listContent() const { return list_; }

    // Asks before deleting (the confirmation is a window-modal message box);
    // tests answer it through confirmDeletion.
    std::function<bool(const ScanSnapshot& point)> confirmDeletion;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildList();
    QWidget* card(const ScanSnapshot& point);
    void askToDelete(const ScanSnapshot& point);

    AppState& state_;
    std::unique_ptr<SavedComparisons> model_;
    QPushButton* save_;
    QLabel* lowStorage_;
    WrapAnywhereText* storeError_;
    WrapAnywhereText* preparationError_;
    WrapAnywhereText* storeNotice_;
    QWidget* preparing_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QueuedCall refreshLater_{this, [this] { refresh(); }};
};

} // namespace qv
