#pragma once
// Panes side by side with draggable dividers; in snapshot mode (see
// ThemeEnvironment) a plain row without dividers instead. Pane widths are
// the splitter's own; the split view keeps none.

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QSplitter;

namespace qv {

class QVSplitView : public QWidget {
    Q_OBJECT
public:
    explicit QVSplitView(QWidget* parent = nullptr);

    // Appends a pane; the split view takes it over.
    void addPane(QWidget* pane, int stretch = 0);
    // Replaces the pane at index (the old one is deleted).
    void replacePane(int index, QWidget* pane);
    QWidget* pane(int index) const;
    int paneCount() const { return panes_.size(); }

    // The splitter while not in snapshot mode, else null.
    QSplitter* splitter() const { return splitter_; }
    bool isSnapshotLayout() const { return splitter_ == nullptr; }

protected:
    bool event(QEvent* event) override;

private:
    void rebuild();

    QHBoxLayout* layout_;
    QSplitter* splitter_ = nullptr;
    QList<QPointer<QWidget>> panes_;
    QList<int> stretches_;
    bool built_ = false;
    bool builtSnapshot_ = false;
};

} // namespace qv
