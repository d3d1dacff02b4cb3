#pragma once
// A capsule badge for short counts: the text (size 11, semibold, `muted`)
// inset 7 × 2 on a `cardAlt` capsule; an empty text still draws the capsule.

#include <QWidget>

namespace qv {

class CountBadge : public QWidget {
    Q_OBJECT
public:
    explicit CountBadge(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace qv
