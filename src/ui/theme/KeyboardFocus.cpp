#include "ui/theme/KeyboardFocus.hpp"

#include "ui/theme/Drawing.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QFocusEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <vector>

namespace qv::KeyboardFocus {
namespace {

constexpr const char* kOwnRing = "qv.ownFocusRing";
constexpr const char* kRadius = "qv.focusRingRadius";
constexpr const char* kPartRing = "qv.partFocusRing";
// The ring's distance outside the control.
constexpr int kOutside = 3;

// A ring drawn over its parent, round a rectangle; takes no input.
class Ring : public QWidget {
public:
    explicit Ring(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void setArea(const QRectF& area, qreal radius)
    {
        area_ = area;
        radius_ = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (area_.isEmpty()) {
            return;
        }
        QPainter painter(this);
        paintRing(painter, area_, radius_, ThemeEnvironment::theme(this));
    }

private:
    QRectF area_;
    qreal radius_ = 6;
};

// A ring over a part of one widget, shown while it (or, for a scroll area,
// its viewport) holds the focus.
class PartRing : public Ring {
public:
    PartRing(QWidget* target, qreal radius, std::function<QRectF()> area)
        : Ring(target), target_(target), radius_(radius), area_(std::move(area))
    {
        setObjectName(QString::fromLatin1(kPartRing));
        target->installEventFilter(this);
        hide();
    }
    void follow()
    {
        const bool focused = target_->hasFocus();
        setVisible(focused);
        if (focused) {
            setGeometry(target_->rect());
            setArea(area_(), radius_);
            raise();
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto type = event->type();
        if (type == QEvent::FocusIn || type == QEvent::FocusOut || type == QEvent::Resize) {
            follow();
        }
        return false;
    }

private:
    QWidget* target_;
    qreal radius_;
    std::function<QRectF()> area_;
};

bool wantsSharedRing(const QWidget* w)
{
    return w && !w->isWindow() && w->parentWidget() && (w->focusPolicy() & Qt::TabFocus) &&
           !w->property(kOwnRing).toBool();
}

// Follows the application's focus: keeps the ring round the focused control
// and lets Return press a focused button.
class Tracker : public QObject {
public:
    Tracker() : QObject(qApp)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
        qApp->installEventFilter(this);
    }

    QWidget* target() const { return ring_ && ring_->isVisible() ? target_.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return pressButton(watched, static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
            // Sent just before the application tells the focus moved.
            clicked_ = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            if (watched == target_) {
                place();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void follow(QWidget* now)
    {
        target_ = wantsSharedRing(now) ? now : nullptr;
        // A control clicked is where the pointer is: the page stays put
        // under it, or the release would land on something else.
        if (!clicked_) {
            bringIntoView(now);
        }
        clicked_ = false;
        place();
    }

    // A scroll area brings a control into view only when the focus moves
    // within it; one reached from outside, or inside a scroll area within
    // another, is scrolled into view by each of them, innermost first.
    static void bringIntoView(QWidget* now)
    {
        if (!now || now->isWindow()) {
            return;
        }
        for (QWidget* p = now->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(now)) {
                // A control taller than the page that rings a part of itself
                // (a long list's row) brings that part in itself.
                if (now->property(kOwnRing).toBool() && now->height() > area->viewport()->height()) {
                    continue;
                }
                area->ensureWidgetVisible(now, kOutside + 8, kOutside + 8);
            }
        }
    }

    void place()
    {
        QWidget* target = target_;
        if (!target || !target->isVisible() || !target->parentWidget()) {
            if (ring_) {
                ring_->hide();
            }
            return;
        }
        QWidget* parent = target->parentWidget();
        if (!ring_ || ring_->parentWidget() != parent) {
            delete ring_;
            ring_ = new Ring(parent);
        }
        // Round the control, a little outside it, as far as its parent shows.
        const QRect around = target->geometry().adjusted(-kOutside, -kOutside, kOutside, kOutside) & parent->rect();
        const QVariant radius = target->property(kRadius);
        ring_->setGeometry(around);
        ring_->setArea(QRectF(QPointF(0, 0), QSizeF(around.size())), (radius.isValid() ? radius.toReal() : 6) + kOutside);
        ring_->show();
        ring_->raise();
    }

    // Return and Enter press the focused button, as Space does; a dialog's
    // push buttons keep Qt's own handling (the focused one is the default).
    static bool pressButton(QObject* watched, QKeyEvent* event)
    {
        const int key = event->key();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) ||
            (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || event->isAutoRepeat()) {
            return false;
        }
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible()) {
            return false;
        }
        if (auto* push = qobject_cast<QPushButton*>(button); push && push->autoDefault()) {
            return false;
        }
        button->click();
        return true;
    }

    QPointer<QWidget> target_;
    QPointer<Ring> ring_;
    bool clicked_ = false; // the focus being given now came with a click
};

QPointer<Tracker>& tracker()
{
    static QPointer<Tracker> instance;
    return instance;
}

} // namespace

void install()
{
    if (!tracker() && qApp) {
        tracker() = new Tracker;
    }
}

void paintRing(QPainter& painter, const QRectF& rect, qreal radius, const Theme& theme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.accent, kRingWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = kRingWidth / 2;
    painter.drawPath(
        Drawing::roundedRect(rect.adjusted(inset, inset, -inset, -inset), qMax<qreal>(0, radius - inset)));
    painter.restore();
}

void setRingRadius(QWidget* widget, qreal radius)
{
    widget->setProperty(kRadius, radius);
}

void drawsOwnRing(QWidget* widget)
{
    widget->setProperty(kOwnRing, true);
}

void attachRing(QWidget* widget, qreal radius, std::function<QRectF()> area)
{
    drawsOwnRing(widget);
    if (!widget->findChild<PartRing*>(QString::fromLatin1(kPartRing), Qt::FindDirectChildrenOnly)) {
        new PartRing(widget, radius, std::move(area));
    }
}

void refreshRing(QWidget* widget)
{
    if (auto* ring = widget->findChild<PartRing*>(QString::fromLatin1(kPartRing), Qt::FindDirectChildrenOnly)) {
        ring->follow();
    }
}

QWidget* ringedWidget()
{
    return tracker() ? tracker()->target() : nullptr;
}

void keepTabStopsInPlace(QWidget& block)
{
    const auto isStop = [&block](QWidget* w) { return block.isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus); };
    QWidget* previous = nullptr;
    for (QWidget* w = block.previousInFocusChain(); w && w != &block; w = w->previousInFocusChain()) {
        if (!block.isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
            previous = w;
            break;
        }
    }
    std::vector<QWidget*> stops;
    QWidget* window = block.window();
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (isStop(w)) {
            stops.push_back(w);
        }
    }
    for (QWidget* w : stops) {
        if (previous) {
            QWidget::setTabOrder(previous, w);
        }
        previous = w;
    }
}

} // namespace qv::KeyboardFocus
