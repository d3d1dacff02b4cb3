/*
 * Holds a list of panes and shows them either in a QSplitter or directly in the row layout,
 * depending on snapshot mode. panes_ and stretches_ run in parallel and outlive either
 * arrangement, so rebuild() can recreate the other one from them. A theme change or a new parent
 * makes event() compare the mode with the one last built and rebuild only when it differs.
 */
#include "ui/theme/QVSplitView.hpp"

#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QSplitter>

namespace qv {

QVSplitView::QVSplitView(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    rebuild();
}

void QVSplitView::addPane(QWidget* pane, int stretch)
{
    // Both lists grow together, since rebuild() reads a pane and its stretch by the same index.
    panes_.append(pane);
    stretches_.append(stretch);
    if (splitter_) {
        splitter_->addWidget(pane);
        splitter_->setStretchFactor(splitter_->indexOf(pane), stretch);
        splitter_->setCollapsible(splitter_->indexOf(pane), false);
    } else {
        layout_->addWidget(pane, stretch, Qt::AlignVCenter);
    }
}

void QVSplitView::replacePane(int index, QWidget* pane)
{
    if (index < 0 || index >= panes_.size()) {
        return;
    }
    QWidget* old = panes_[index];
    panes_[index] = pane;
    if (splitter_) {
        // Swapping a widget can shift the dividers, so the sizes are taken before and put back
        // after.
        const QList<int> sizes = splitter_->sizes();
        // The entry is a QPointer and reads null when the pane was deleted elsewhere; there is
        // then nothing to replace, and the new pane is inserted.
        if (old) {
            splitter_->replaceWidget(index, pane);
        } else {
            splitter_->insertWidget(index, pane);
        }
        splitter_->setCollapsible(index, false);
        splitter_->setSizes(sizes);
    } else if (old) {
        layout_->replaceWidget(old, pane);
    } else {
        layout_->insertWidget(index, pane, stretches_[index], Qt::AlignVCenter);
    }
    if (old) {
        old->hide();
        // Deletion waits for the event loop, so a pane may be replaced from a handler running
        // inside it.
        old->deleteLater();
    }
}

QWidget* QVSplitView::pane(int index) const { return index >= 0 && index < panes_.size() ? panes_[index] : nullptr; }

bool QVSplitView::event(QEvent* e)
{
    if (e->type() == ThemeEnvironment::themeChangedEvent() || e->type() == QEvent::ParentChange) {
        if (ThemeEnvironment::snapshotMode(this) != builtSnapshot_) {
            rebuild();
        }
    }
    return QWidget::event(e);
}

void QVSplitView::rebuild()
{
    const bool snapshot = ThemeEnvironment::snapshotMode(this);
    // built_ is needed for the first call: builtSnapshot_ starts false and would otherwise match
    // the normal mode, leaving no splitter.
    if (built_ && snapshot == builtSnapshot_) {
        return;
    }
    built_ = true;
    builtSnapshot_ = snapshot;
    // Panes are taken out of the splitter first, because deleting it deletes its children.
    for (const auto& pane : panes_) {
        if (pane) {
            pane->setParent(this);
        }
    }
    while (layout_->count() > 0) {
        // Frees the layout item only; the widget it refers to stays alive.
        delete layout_->takeAt(0);
    }
    delete splitter_;
    splitter_ = nullptr;
    if (snapshot) {
        for (int i = 0; i < panes_.size(); ++i) {
            if (panes_[i]) {
                layout_->addWidget(panes_[i], stretches_[i], Qt::AlignVCenter);
                // Changing a widget's parent hides it, so each pane is shown again.
                panes_[i]->show();
            }
        }
    } else {
        splitter_ = new QSplitter(Qt::Horizontal, this);
        splitter_->setChildrenCollapsible(false);
        splitter_->setHandleWidth(1);
        layout_->addWidget(splitter_);
        for (int i = 0; i < panes_.size(); ++i) {
            if (panes_[i]) {
                splitter_->addWidget(panes_[i]);
                splitter_->setStretchFactor(splitter_->indexOf(panes_[i]), stretches_[i]);
                panes_[i]->show();
            }
        }
    }
}

} // namespace qv
