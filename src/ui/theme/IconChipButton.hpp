#pragma once
// A small square symbol button, 30 × 28: filled it is an `ink` face with an
// `onAccent` symbol, otherwise a `card` face with a `muted` symbol and a
// `line` border; the size never changes. Callers add help text and an
// accessible name.

#include <QAbstractButton>

namespace qv {

class IconChipButton : public QAbstractButton {
    Q_OBJECT
public:
    IconChipButton(const QString& systemImage, bool filled, QWidget* parent = nullptr);

    void setFilled(bool filled);
    bool filled() const { return filled_; }
    QString systemImage() const { return systemImage_; }

    QSize sizeHint() const override { return QSize(30, 28); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString systemImage_;
    bool filled_;
};

} // namespace qv
