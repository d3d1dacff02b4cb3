#pragma once
// A themed card: the caller's content inset by `padding` on a `card`-filled
// rounded rectangle (radius: the given one, else the theme's cornerCard) with
// a 1-point `line` outline inside its edge. No shadow, no fixed width.
//
//   auto* card = new QVCard(16);
//   card->contentLayout()->addWidget(new QLabel("…"));

#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace qv {

class QVCard : public QWidget {
    Q_OBJECT
public:
    explicit QVCard(qreal padding, std::optional<qreal> radius = std::nullopt, QWidget* parent = nullptr);

    // Holds the content; its margins are the padding.
    QVBoxLayout* contentLayout() const { return layout_; }
    qreal padding() const { return padding_; }
    // The radius drawn with the current theme.
    qreal effectiveRadius() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal padding_;
    std::optional<qreal> radius_;
    QVBoxLayout* layout_;
};

} // namespace qv
