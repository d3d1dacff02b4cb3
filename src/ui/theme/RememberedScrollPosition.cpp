#include "ui/theme/RememberedScrollPosition.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace qv {

RememberedScrollPosition::RememberedScrollPosition(QWidget* parent) : QWidget(parent)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RememberedScrollPosition::configure(const QString& key, Reader read, Writer write)
{
    desiredKey_ = key;
    read_ = std::move(read);
    write_ = std::move(write);
    bind();
}

bool RememberedScrollPosition::event(QEvent* e)
{
    const bool result = QWidget::event(e);
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) {
        bind();
    }
    return result;
}

void RememberedScrollPosition::bind()
{
    QAbstractScrollArea* found = nullptr;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            found = area;
            break;
        }
    }
    if (!found) {
        return;
    }
    if (scroll_ != found) {
        for (const auto& c : connections_) {
            disconnect(c);
        }
        connections_.clear();
        scroll_ = found;
        connections_.append(connect(found->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { changed(); }));
        connections_.append(connect(found->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { changed(); }));
        for (QScrollBar* bar : {found->horizontalScrollBar(), found->verticalScrollBar()}) {
            connections_.append(connect(bar, &QScrollBar::rangeChanged, this, [this] { approach(); }));
        }
        currentKey_.clear();
        // A fresh binding with an empty desired key restores nothing.
    }
    if (currentKey_ == desiredKey_) {
        return;
    }
    currentKey_ = desiredKey_;
    wanted_.reset();
    // Until the restore, the page still moves with the content being
    // replaced (a shorter list pulls the offset in): such a cut is not the
    // new key's.
    pending_ = true;
    const QString key = currentKey_;
    QPointer<RememberedScrollPosition> self(this);
    QMetaObject::invokeMethod(
        this, [self, key] {
            if (self) {
                self->restore(key);
            }
        },
        Qt::QueuedConnection);
}

void RememberedScrollPosition::restore(const QString& key)
{
    if (currentKey_ != key || !scroll_) {
        return;
    }
    pending_ = false;
    restoring_ = true;
    if (auto* area = qobject_cast<QScrollArea*>(scroll_.data()); area && area->widget()) {
        if (QLayout* layout = area->widget()->layout()) {
            layout->activate();
        }
    }
    std::optional<QPoint> target;
    if (read_) {
        target = read_(key);
    }
    wanted_ = target.value_or(QPoint(0, 0));
    approach();
    restoring_ = false;
}

void RememberedScrollPosition::approach()
{
    if (!wanted_ || !scroll_) {
        return;
    }
    const bool wasRestoring = restoring_;
    restoring_ = true;
    scroll_->horizontalScrollBar()->setValue(wanted_->x());
    scroll_->verticalScrollBar()->setValue(wanted_->y());
    // Content still growing (rows or a strip arriving after the restore)
    // cuts the offset: it is taken up as the page grows.
    if (scroll_->horizontalScrollBar()->value() == wanted_->x() &&
        scroll_->verticalScrollBar()->value() == wanted_->y()) {
        wanted_.reset();
    }
    restoring_ = wasRestoring;
}

void RememberedScrollPosition::changed()
{
    if (restoring_ || !scroll_ || !write_) {
        return;
    }
    const QScrollBar* across = scroll_->horizontalScrollBar();
    const QScrollBar* down = scroll_->verticalScrollBar();
    if (pending_ && across->value() == across->maximum() && down->value() == down->maximum()) {
        return; // cut to the end by content that shrank before the restore
    }
    wanted_.reset(); // moved by the user: the page is where they put it
    write_(currentKey_, QPoint(scroll_->horizontalScrollBar()->value(), scroll_->verticalScrollBar()->value()));
}

} // namespace qv
