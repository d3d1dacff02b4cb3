#pragma once
// The strip across the top of the main window's content: home, the Review
// Queue and Settings on every tab; on the Inspect tab also back and forward
// through inspected folders, the shown folder's name, the name filter and the
// evidence inspector switch. Every control reads or writes the model; the bar
// keeps nothing of its own. GUI thread only.

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace qv {
class ElidingLabel;
}
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qv {

class AppState;
class CleanupQueue;
class IconChipButton;

// The capsule name filter: magnifier, borderless field, clear button while
// text is present.
class SearchField : public QWidget {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    QLineEdit* field() const { return field_; }
    QToolButton* clearButton() const { return clear_; }

signals:
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyTheme();
    QLabel* magnifier_;
    QLineEdit* field_;
    QToolButton* clear_;
};

class TopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;

    explicit TopBar(AppState& state, QWidget* parent = nullptr);

    // The Review Queue the "Review Queue" button opens; may stay unset.
    void setCleanupQueue(CleanupQueue* queue);

    QPushButton* homeButton() const { return home_; }
    QPushButton* reviewButton() const { return review_; }
    QWidget* breadcrumb() const { return breadcrumb_; }
    QAbstractButton* backButton() const;
    QAbstractButton* forwardButton() const;
    ElidingLabel* folderName() const { return folderName_; }
    SearchField* nameFilter() const { return filter_; }
    QToolButton* settingsButton() const { return settings_; }
    IconChipButton* inspectorSwitch() const { return inspector_; }

signals:
    // Settings pressed and no "settings" action in the window to trigger.
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void applyTheme();

    AppState& state_;
    CleanupQueue* cleanup_ = nullptr;
    QPushButton* home_;
    QPushButton* review_;
    QWidget* breadcrumb_;
    QAbstractButton* back_;
    QToolButton* forward_;
    ElidingLabel* folderName_;
    SearchField* filter_;
    QToolButton* settings_;
    IconChipButton* inspector_;
};

} // namespace qv
