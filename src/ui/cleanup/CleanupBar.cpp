/*
 * Draws the tray strip and keeps its two lines of text in step with the Review Queue. The
 * constructor builds the row once, and from then on a change signal from the model or an
 * environment event leads to refresh(), which reads count, size and colours afresh. The button
 * only asks the queue to open the review; the sheet itself is made elsewhere.
 */
#include "ui/cleanup/CleanupBar.hpp"

#include "core/foundation/Formatters.hpp"
#include "core/state/CleanupModel.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qv {

CleanupBar::CleanupBar(CleanupModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setAccessibleName(tr("Review Queue"));
    auto* row = new QHBoxLayout(this);
    // Less air above and below than beside: the bar shortens every screen
    // above it, and a small window needs those rows.
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);
    icon_ = new QLabel(this);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    count_ = new QLabel(this);
    count_->setFont(Fonts::qvHeadline());
    size_ = new QLabel(this);
    size_->setFont(Fonts::qvCaption());
    lines->addWidget(count_);
    lines->addWidget(size_);
    row->addLayout(lines);
    // The stretch takes up the spare width, which keeps the button at the far end however short
    // the text is.
    row->addStretch(1);
    review_ = new QVPrimaryButton(tr("Review Cleanup…"), false, this);
    row->addWidget(review_, 0, Qt::AlignVCenter);
    connect(review_, &QPushButton::clicked, this, [this] { model_.queue().openReview(); });
    connect(&model_, &CleanupModel::changed, this, &CleanupBar::refresh);
    // The signal reports later changes only, so the first texts and colours are set here.
    refresh();
}

// Computed from the queue at each call; the bar never hides itself, so the host has to ask again
// after a change.
bool CleanupBar::shouldShow() const { return !model_.queue().items().empty(); }

QString CleanupBar::countLine(qsizetype count)
{
    return CountFormat::counted(count, QStringLiteral("item"), QStringLiteral("items")) + QStringLiteral(" staged");
}

QString CleanupBar::sizeLine(qint64 totalBytes)
{
    return ByteFormat::string(totalBytes) + tr(" measured · review before moving");
}

QString CleanupBar::countText() const { return count_->text(); }
QString CleanupBar::sizeText() const { return size_->text(); }

void CleanupBar::refresh()
{
    const Theme theme = ThemeEnvironment::theme(this);
    Symbols::showOn(icon_, QStringLiteral("tray.full"), theme.accent, 20);
    setTextColor(size_, theme.muted);
    setTextColor(count_, theme.ink);
    count_->setText(countLine(qsizetype(model_.queue().items().size())));
    size_->setText(sizeLine(model_.queue().totalBytes()));
    update();
}

void CleanupBar::paintEvent(QPaintEvent*)
{
    // A plain QWidget subclass paints no background of its own here, so the card colour is filled
    // in before the child labels and button draw over it.
    QPainter painter(this);
    painter.fillRect(rect(), ThemeEnvironment::theme(this).card);
}

bool CleanupBar::event(QEvent* event)
{
    // count_ stays null until the constructor has made the label, so an environment event arriving
    // before that skips the refresh.
    if (ThemeEnvironment::isEnvironmentEvent(event) && count_) {
        refresh();
    }
    return QWidget::event(event);
}

} // namespace qv
