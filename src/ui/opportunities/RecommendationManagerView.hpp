#pragma once
// The hidden-suggestions sheet: every active hide or snooze choice as a row
// with "Show Again", a count of what the choices hide in the current scan,
// and "Reset All…" behind a confirmation. It changes nothing but the
// visibility store's file; the model re-applies visibility after each change.
//
//   auto* sheet = new RecommendationManagerView(appState, mainWindow);
//   sheet->open();   // the root view does this while showRecommendationManager is set
//
// GUI thread only. Rebuilt from the store and the model on every change.

#include "core/opportunities/RecommendationVisibility.hpp"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qv {

class AppState;

class RecommendationManagerView : public QDialog {
    Q_OBJECT
public:
    explicit RecommendationManagerView(AppState& state, QWidget* parent = nullptr);

    // "This item · ignored until restored · rule node.nodeModules".
    static QString describe(const RecommendationPreference& preference);

    // Asks before "Reset All…" resets (tests answer it).
    std::function<bool(QWidget* parent)> confirmReset;

    QPushButton* resetButton() const { return reset_; }
    QPushButton* doneButton() const { return done_; }
    // The "Show Again" buttons, in row order.
    QList<QPushButton*> showAgainButtons() const { return showAgain_; }
    QString errorText() const;
    QString footerText() const;
    bool showsEmptyText() const;

private:
    void rebuild();
    QWidget* row(const RecommendationPreference& preference, bool readOnly);

    AppState& state_;
    QLabel* error_;
    QVBoxLayout* rows_;
    QWidget* list_;
    QScrollArea* scroll_;
    QLabel* empty_;
    QLabel* footer_;
    QPushButton* reset_;
    QPushButton* done_;
    QList<QPushButton*> showAgain_;
};

} // namespace qv
