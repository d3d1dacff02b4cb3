#pragma once
// The Review Queue tray: the number of staged items, their measured size and
// "Review Cleanup…", which opens the review sheet. It holds no state of its
// own; the host shows it along the bottom of the window only while
// shouldShow() (something is staged).

#include <QWidget>

class QLabel;

namespace qv {

class CleanupModel;
class QVButton;

class CleanupBar : public QWidget {
    Q_OBJECT
public:
    explicit CleanupBar(CleanupModel& model, QWidget* parent = nullptr);

    // At least one item is staged.
    bool shouldShow() const;
    void refresh();

    QString countText() const;
    QString sizeText() const;
    QVButton* reviewButton() const { return review_; }

    // "1 item staged", "14 items staged".
    static QString countLine(qsizetype count);
    // "<bytes> measured · review before moving".
    static QString sizeLine(qint64 totalBytes);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    CleanupModel& model_;
    QLabel* icon_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* size_ = nullptr;
    QVButton* review_ = nullptr;
};

} // namespace qv
