#pragma once
// A pill-shaped segmented control: one segment per option, left to right, on
// a `cardAlt` capsule with a `line` border, inset 3, segments 2 apart.
//
// The selected segment (every option whose value equals the selection) is an
// `ink` capsule with `onAccent` symbol and, when showsSelectedLabel is set
// and the option has a label, the label beside the symbol. Other segments
// show a `muted` symbol. Clicking a segment writes its value at once, even
// when it is already selected (selectionWritten fires each time); the pill
// keeps no choice of its own beyond the value the caller set or the user
// clicked. Heights: pill 36 (32 compact), segment 30 (26 compact).

#include <QUuid>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

namespace qv {

struct SegmentOption {
    QUuid id = QUuid::createUuid();
    QVariant value;
    std::optional<QString> label;
    QString systemImage;
};

class SegmentedPill : public QWidget {
    Q_OBJECT
public:
    SegmentedPill(std::vector<SegmentOption> options, bool showsSelectedLabel, bool compact, QWidget* parent = nullptr);

    const std::vector<SegmentOption>& options() const { return options_; }
    QVariant selection() const { return selection_; }
    void setSelection(const QVariant& value);
    bool isSelected(int index) const;
    bool showsSelectedLabel() const { return showsSelectedLabel_; }
    bool compact() const { return compact_; }

    // Side padding of a segment: 12 when selected with labels shown, else 9
    // (7 when compact).
    static int sidePadding(bool selected, bool showsSelectedLabel, bool compact);

    // The segment buttons, in option order (tests and accessibility).
    QList<QWidget*> segments() const;

signals:
    void selectionWritten(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshSegments();

    std::vector<SegmentOption> options_;
    bool showsSelectedLabel_;
    bool compact_;
    QVariant selection_;
    QList<QWidget*> segments_;
};

} // namespace qv
