/*
 * Offers a choice of target sizes while no goal runs and shows measured progress while one does.
 * Both blocks are built once in the constructor; refresh() then shows one, hides the other and
 * refills the labels. The start and end buttons only write the goal to the model, and the card
 * follows through the model's changed signal. The chosen target stays in the card, so it outlasts
 * the goal that was started from it.
 */
#include "ui/cleanup/StorageGoalCard.hpp"

#include "core/evidence/StorageGoal.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/state/CleanupModel.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

// The secondary look is a palette role, not a fixed colour, so it follows palette changes by
// itself.
static QLabel* caption(const QString& text, QWidget* parent, bool secondary)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::qvCaption());
    label->setWordWrap(true);
    if (secondary) {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

// Creates the widgets of both blocks up front, so refresh() can write to them without null checks.
// That is also why setTarget() and refresh() run last.
StorageGoalCard::StorageGoalCard(CleanupModel& model, QWidget* parent)
    : QWidget(parent), model_(model), target_(StorageGoal::kInitialTarget)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(tr("Free-space goal"), this);
    title->setFont(Fonts::qvHeadline());
    column->addWidget(title);

    noGoal_ = new QWidget(this);
    auto* noGoal = new QVBoxLayout(noGoal_);
    noGoal->setContentsMargins(0, 0, 0, 0);
    noGoal->setSpacing(10);
    auto* choiceRow = new QHBoxLayout;
    choiceRow->setSpacing(0);
    auto* targetLabel = new QLabel(tr("Target"), noGoal_);
    choiceRow->addWidget(targetLabel);
    choiceRow->addSpacing(8);
    choice_ = new QButtonGroup(this);
    choice_->setExclusive(true);
    // Buttons join the group in the order of kTargets, because setTarget() pairs the two lists by
    // index.
    for (qint64 bytes : StorageGoal::kTargets) {
        auto* button = new QPushButton(ByteFormat::string(bytes), noGoal_);
        button->setCheckable(true);
        button->setAccessibleDescription(tr("Target"));
        choice_->addButton(button);
        choiceRow->addWidget(button);
        // setChecked() does not emit clicked, so setTarget() can check a button without calling
        // itself again.
        connect(button, &QPushButton::clicked, this, [this, bytes] { setTarget(bytes); });
    }
    choiceRow->addStretch();
    noGoal->addLayout(choiceRow);
    start_ = new QPushButton(tr("Start measuring"), noGoal_);
    connect(start_, &QPushButton::clicked, this, [this] {
        // A press that races a change of the storage volume does nothing.
        if (auto goal = StorageGoal::start(model_.storageVolume(), target_, QDateTime::currentDateTimeUtc())) {
            // No widget is switched here; that happens in refresh() when the model reports the
            // change.
            model_.setStorageGoal(goal);
        }
    });
    noGoal->addWidget(start_, 0, Qt::AlignLeft);
    noGoal->addWidget(caption(tr("Review candidates and track the drive’s actual free-space change. No files are "
                                 "selected or removed automatically."),
                              noGoal_, true));
    column->addWidget(noGoal_);

    withGoal_ = new QWidget(this);
    auto* withGoal = new QVBoxLayout(withGoal_);
    withGoal->setContentsMargins(0, 0, 0, 0);
    withGoal->setSpacing(10);
    aim_ = new QLabel(withGoal_);
    aim_->setFont(Fonts::qvBody());
    withGoal->addWidget(aim_);
    bar_ = new QProgressBar(withGoal_);
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setAccessibleName(tr("Free-space goal progress"));
    withGoal->addWidget(bar_);
    reached_ = new QLabel(tr("Goal reached"), withGoal_);
    QFont bold = Fonts::system(13, QFont::Bold);
    reached_->setFont(bold);
    withGoal->addWidget(reached_);
    gain_ = caption(QString(), withGoal_, false);
    withGoal->addWidget(gain_);
    unmeasurable_ = caption(tr("Select or reconnect the goal’s volume to measure progress."), withGoal_, false);
    withGoal->addWidget(unmeasurable_);
    withGoal->addWidget(caption(tr("Measured free space, not estimated recovery. Other apps can change it. Moving to "
                                   "Trash alone usually does not free space."),
                                withGoal_, true));
    end_ = new QPushButton(tr("End goal"), withGoal_);
    connect(end_, &QPushButton::clicked, this, [this] { model_.setStorageGoal(std::nullopt); });
    withGoal->addWidget(end_, 0, Qt::AlignLeft);
    column->addWidget(withGoal_);

    setTarget(target_);
    connect(&model_, &CleanupModel::changed, this, &StorageGoalCard::refresh);
    refresh();
}

// Changes only the choice for the next start; a running goal keeps its own targetIncrease. In an
// exclusive group, setChecked(false) does nothing to the checked button, so it is checking the
// matching one that releases the previous one.
void StorageGoalCard::setTarget(qint64 bytes)
{
    target_ = bytes;
    const auto buttons = choice_->buttons();
    for (int i = 0; i < buttons.size() && i < int(StorageGoal::kTargets.size()); ++i) {
        buttons[i]->setChecked(StorageGoal::kTargets[size_t(i)] == bytes);
    }
}

void StorageGoalCard::refresh()
{
    const std::optional<StorageGoal>& goal = model_.storageGoal();
    noGoal_->setVisible(!goal);
    withGoal_->setVisible(bool(goal));
    const auto& volume = model_.storageVolume();
    // Set before the early return, since the button matters just when there is no goal.
    start_->setEnabled(volume && volume->measurementAvailable);
    if (!goal) {
        return;
    }
    aim_->setText(tr("Aim for ") + ByteFormat::string(goal->targetIncrease) + tr(" more free space"));
    // An empty reading means progress cannot be measured on the current volume; the bar and gain
    // then give way to the reconnect note.
    const std::optional<StorageGoalReading> reading = readGoal(*goal, volume);
    bar_->setVisible(bool(reading));
    gain_->setVisible(bool(reading));
    reached_->setVisible(reading && reading->reached);
    unmeasurable_->setVisible(!reading);
    if (reading) {
        // The bar counts in thousandths, so a fraction of 0.256 becomes 256 of 1000.
        bar_->setValue(qRound(reading->fraction * 1000));
        // The bar draws no text, so the percentage reaches assistive tools through this
        // description.
        bar_->setAccessibleDescription(QString::number(reading->percent) + tr(" percent"));
        gain_->setText(ByteFormat::string(reading->gain) + tr(" net free-space increase since ")
                       + DateFormat::shortTime(goal->started));
    }
}

} // namespace qv
