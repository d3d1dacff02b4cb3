#pragma once
// The two shared button looks.
//
// QVPrimaryButton: an `ink` capsule with `card` text in qvHeadline, padding
// 11 × 18; disabled it turns `cardAlt` with `muted` text and a `line` border;
// pressed, the ink drops to opacity 0.82.
// QVSecondaryButton: a `card` rounded rectangle (cornerControl) with a `line`
// border and `ink` text in qvBodyMedium, padding 9 × 12; pressed, the card
// drops to opacity 0.6; disabled it turns `cardAlt` with `faint` text.
//
// With fullWidth the button stretches to the width offered, label centred;
// otherwise it is as wide as its label plus the side padding. A full-width
// button given less room than its label wraps the label onto more lines and
// grows in height (a single word that still does not fit is cut with an
// ellipsis). The whole face
// is clickable. The look follows the window's theme.

#include "ui/theme/Theme.hpp"

#include <QPushButton>

namespace qv {

class QVButton : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { primary, secondary };

    struct Look {
        QColor background;
        QColor label;
        QColor border;
        qreal radius = 0;
    };

    QVButton(Kind kind, const QString& text, bool fullWidth = false, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    bool fullWidth() const { return fullWidth_; }
    // Optional leading symbol (a Symbols name); empty for a text-only label.
    void setSymbol(const QString& name);

    // The face of a button of this kind in a theme and state.
    static Look look(Kind kind, const Theme& theme, bool enabled, bool pressed);
    static QMargins padding(Kind kind);

    QSize sizeHint() const override;
    // A full-width button may be narrower than its label: the label then
    // wraps, and the button is as tall as its lines need.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return fullWidth_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyFont();
    // The room for the label's text at a button width.
    int textRoom(int width) const;
    // The label as drawn in that room: its lines.
    QStringList lines(int room) const;

    Kind kind_;
    bool fullWidth_;
    QString symbol_;
};

class QVPrimaryButton : public QVButton {
    Q_OBJECT
public:
    explicit QVPrimaryButton(const QString& text, bool fullWidth = false, QWidget* parent = nullptr)
        : QVButton(Kind::primary, text, fullWidth, parent)
    {
    }
};

class QVSecondaryButton : public QVButton {
    Q_OBJECT
public:
    explicit QVSecondaryButton(const QString& text, bool fullWidth = false, QWidget* parent = nullptr)
        : QVButton(Kind::secondary, text, fullWidth, parent)
    {
    }
};

} // namespace qv
