/*
 * Lists the first cleanup sessions of the queue's store as flat buttons, up to a fixed limit, and
 * a click asks the model to present that session. Each model change queues a refresh(), which
 * discards all rows and builds them again from the store, so a row lives only until the next
 * refresh. The order is the store's own; nothing is sorted here.
 */
#include "ui/cleanup/CleanupSessionHistoryList.hpp"

#include "core/state/CleanupModel.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

CleanupSessionHistoryList::CleanupSessionHistoryList(CleanupModel& model, int limit, QWidget* parent)
    : QWidget(parent), model_(model), limit_(std::max(0, limit))
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    connect(&model_, &CleanupModel::changed, this, &CleanupSessionHistoryList::scheduleRefresh);
    refresh();
}

// Queued so that a change raised by a row's own click does not replace that row while its handler
// is still running.
void CleanupSessionHistoryList::scheduleRefresh()
{
    refreshLater_.request();
}

QList<QPushButton*> CleanupSessionHistoryList::rows() const
{
    QList<QPushButton*> shown;
    // Walks the layout instead of the child widgets, so a button already taken out of the layout
    // is not reported.
    for (int i = 0; i < layout_->count(); ++i) {
        if (auto* button = qobject_cast<QPushButton*>(layout_->itemAt(i)->widget())) {
            shown << button;
        }
    }
    return shown;
}

void CleanupSessionHistoryList::refresh()
{
    discardLayoutItems(layout_);
    const auto& sessions = model_.queue().sessions().sessions();
    const int shown = std::min<int>(limit_, int(sessions.size()));
    for (int i = 0; i < shown; ++i) {
        const CleanupSession& s = sessions[size_t(i)];
        auto* row = new QPushButton(this);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 2, 4, 2);
        const bool completed = s.state == CleanupSession::State::completed;
        const QString symbol = completed ? QStringLiteral("tray.and.arrow.down") : QStringLiteral("exclamationmark.triangle");
        auto* icon = new QLabel(row);
        Symbols::showOn(icon, symbol, &Theme::ink, 14);
        icon->setAccessibleName(symbol);
        h->addWidget(icon);
        auto* when = new QLabel(CleanupSessionResultsView::startTime(s.started), row);
        h->addWidget(when);
        // Items whose record is incomplete did move, so they count too: 3 moved and 1 incomplete
        // out of 6 read "· 4 of 6 moved".
        const int moved = s.count(CleanupSession::Outcome::moved) + s.count(CleanupSession::Outcome::movedRecordIncomplete);
        auto* count = new QLabel(QStringLiteral("· ") + QString::number(moved) + QStringLiteral(" of ")
                                     + QString::number(s.items.size()) + QStringLiteral(" moved"),
                                 row);
        setTextColor(count, &Theme::muted);
        h->addWidget(count);
        h->addStretch(1);
        auto* chevron = new QLabel(row);
        Symbols::showOn(chevron, QStringLiteral("chevron.right"), &Theme::faint, 12);
        h->addWidget(chevron);
        for (QLabel* l : row->findChildren<QLabel*>()) {
            // Without this the labels would take the mouse events that lie over the button and the
            // row would not react there.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // A push button's size hint comes from its own text and icon, not from a layout inside it,
        // so the height is set by hand.
        row->setMinimumHeight(h->sizeHint().height());
        row->setAccessibleName(when->text() + QStringLiteral(" ") + count->text());
        const QUuid id = s.id;
        connect(row, &QPushButton::clicked, this, [this, id] { model_.presentSession(CleanupSessionRef{id}); });
        layout_->addWidget(row);
    }
}

} // namespace qv
