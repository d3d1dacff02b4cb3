/*
 * Holds one content widget either directly in a layout or inside a scroll area, and swaps between
 * the two when snapshot mode changes. The constructor builds the first form; later theme and
 * parent changes reach event, which calls rebuild only if the mode differs from the one built. The
 * content widget survives each swap, while the scroll area and the focus ring on it are made anew.
 */
#include "ui/theme/SnapScroll.hpp"

#include "ui/theme/KeyboardFocus.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qv {

namespace {

// The ring over a scroll area while it holds the keyboard focus it was given
// from the keyboard (a Tab stop, so the arrow and page keys scroll it; a
// click leaves no ring): drawn inside its edge, over its content, leaving the
// clicks to what lies beneath.
class ScrollFocusRing : public QWidget {
public:
    explicit ScrollFocusRing(QScrollArea* area) : QWidget(area), area_(area)
    {
        setObjectName(QStringLiteral("scrollFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        KeyboardFocus::drawsOwnRing(area);
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == area_) {
            switch (event->type()) {
            case QEvent::FocusIn:
                if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
                    setGeometry(area_->rect());
                    show();
                    // Puts the ring above its siblings, the viewport and the scroll bars, which
                    // could otherwise cover it.
                    raise();
                }
                break;
            case QEvent::FocusOut:
                hide();
                break;
            case QEvent::Resize:
                setGeometry(area_->rect());
                break;
            default:
                break;
            }
        }
        // Only watches: the area still handles the events itself.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        KeyboardFocus::paintRing(painter, QRectF(rect()), 6, ThemeEnvironment::theme(this));
    }

private:
    QScrollArea* area_;
};

} // namespace

SnapScroll::SnapScroll(Qt::Orientations axes, QWidget* content, QWidget* parent)
    : QWidget(parent), axes_(axes), content_(content), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuild();
}

bool SnapScroll::event(QEvent* e)
{
    // A theme switch within the same mode keeps the scroll area, and with it the scroll position.
    if ((e->type() == ThemeEnvironment::themeChangedEvent() || e->type() == QEvent::ParentChange)
        && ThemeEnvironment::snapshotMode(this) != builtSnapshot_) {
        rebuild();
    }
    return QWidget::event(e);
}

void SnapScroll::rebuild()
{
    const bool snapshot = ThemeEnvironment::snapshotMode(this);
    if (built_ && snapshot == builtSnapshot_) {
        return;
    }
    built_ = true;
    builtSnapshot_ = snapshot;
    if (scroll_) {
        // Takes the content out first, because deleting the scroll area would delete the widget it
        // holds.
        scroll_->takeWidget();
    }
    content_->setParent(this);
    while (layout_->count() > 0) {
        // Frees the layout items only; the widgets they stood for are not deleted with them.
        delete layout_->takeAt(0);
    }
    // The focus ring is a child of the area and goes with it.
    delete scroll_;
    scroll_ = nullptr;
    if (snapshot) {
        layout_->addWidget(content_, 0, Qt::AlignTop | Qt::AlignLeft);
        // Changing a widget's parent hides it, so it has to be shown again.
        content_->show();
        return;
    }
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setBackgroundRole(QPalette::Window);
    scroll_->viewport()->setAutoFillBackground(false);
    const bool verticalOnly = axes_ == Qt::Vertical;
    scroll_->setHorizontalScrollBarPolicy(axes_.testFlag(Qt::Horizontal) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(axes_.testFlag(Qt::Vertical) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Vertical-only: the content takes the full width offered.
    scroll_->setWidgetResizable(verticalOnly);
    scroll_->setWidget(content_);
    new ScrollFocusRing(scroll_);
    // Has to come after setWidget, which turns the content's background filling on.
    content_->setAutoFillBackground(false);
    content_->show();
    layout_->addWidget(scroll_);
}

} // namespace qv
