#pragma once
// A scroll container that honours snapshot mode: in snapshot mode the content
// is placed unchanged at its full size, without scrolling; otherwise a
// vertical-only container stretches the content to the width offered and
// scrolls it vertically, and any other axes scroll the content unchanged.
// The scroll area is a Tab stop (its keys scroll it) and shows a ring while
// it has the focus.

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace qv {

class SnapScroll : public QWidget {
    Q_OBJECT
public:
    SnapScroll(Qt::Orientations axes, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    // The scroll area, or null in snapshot mode.
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    bool event(QEvent* event) override;

private:
    void rebuild();

    Qt::Orientations axes_;
    QWidget* content_;
    QVBoxLayout* layout_;
    QScrollArea* scroll_ = nullptr;
    bool built_ = false;
    bool builtSnapshot_ = false;
};

} // namespace qv
