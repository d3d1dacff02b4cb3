/*
 * Builds the dialog once as a column of texts and button rows, then refills it for each situation.
 * setSituation() is the single place that changes what it says: it sets the title, the message and
 * the proceed button's label, and stores hardStop_. Each button click is turned into a signal, and
 * the proceed button reads hardStop_ at that moment to pick between two of them. Nothing here
 * closes the dialog or starts a scan, so whoever listens to the signals has to do both.
 */
#include "ui/shell/ScanStorageDialog.hpp"

#include "ui/theme/Labels.hpp"
#include "ui/theme/Theme.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {
namespace {

// Parents the button at once, so the dialog owns it even before a layout places it.
QPushButton* dialogButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // No keyboard shortcuts of their own: Return must not pick one.
    button->setAutoDefault(false);
    // Both flags are cleared: autoDefault would let a focused button answer Return, and default
    // would let it answer from elsewhere in the dialog.
    button->setDefault(false);
    return button;
}

} // namespace

ScanStorageDialog::ScanStorageDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Scan storage"));
    setFixedWidth(540);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    // The layout holds the dialog at its size hint, so a longer message makes it taller and the
    // user cannot resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);

    title_ = new ThemedLabel(QString(), Fonts::system(17, QFont::Bold), &Theme::ink, this);
    message_ = wrappingLabel(QString(), Fonts::qvBody(), &Theme::ink, this);
    // 540 less the 24 margins on both sides leaves 492. With the width fixed, the wrapped text can
    // only grow downwards.
    message_->setFixedWidth(540 - 48);
    auto* records = wrappingLabel(
        QStringLiteral("Scan indexes are Quorvane’s own records. Managing them does not remove your scanned files."),
        Fonts::system(12), &Theme::muted, this);
    records->setFixedWidth(540 - 48);

    auto* manageRow = new QHBoxLayout;
    manage_ = dialogButton(QStringLiteral("Manage saved scans…"), this);
    chooseSmaller_ = dialogButton(QStringLiteral("Choose smaller folder…"), this);
    manageRow->addWidget(manage_);
    manageRow->addWidget(chooseSmaller_);
    manageRow->addStretch(1);

    auto* summaryNote = wrappingLabel(
        QStringLiteral("Low-storage summary scans measure readable items without creating a full index. Only a "
                       "limited tree is retained; full-index tools and automatic scan history are unavailable."),
        Fonts::system(10), &Theme::muted, this);
    summaryNote->setFixedWidth(540 - 48);
    summary_ = dialogButton(QStringLiteral("Scan without saving an index"), this);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->addWidget(summary_);
    summaryRow->addStretch(1);

    auto* lastRow = new QHBoxLayout;
    cancel_ = dialogButton(QStringLiteral("Cancel"), this);
    proceed_ = dialogButton(QStringLiteral("Continue scan"), this);
    lastRow->addWidget(cancel_);
    lastRow->addStretch(1);
    lastRow->addWidget(proceed_);

    column->addWidget(title_);
    column->addWidget(message_);
    column->addWidget(records);
    column->addLayout(manageRow);
    column->addWidget(summaryNote);
    column->addLayout(summaryRow);
    column->addLayout(lastRow);

    connect(manage_, &QPushButton::clicked, this, &ScanStorageDialog::manageSavedScans);
    connect(chooseSmaller_, &QPushButton::clicked, this, &ScanStorageDialog::chooseSmallerFolder);
    connect(summary_, &QPushButton::clicked, this, &ScanStorageDialog::scanWithoutIndex);
    connect(cancel_, &QPushButton::clicked, this, &ScanStorageDialog::cancelled);
    // One connection serves both situations because hardStop_ is read at the click, not when
    // connecting.
    connect(proceed_, &QPushButton::clicked, this, [this] {
        if (hardStop_) {
            emit checkAgain();
        } else {
            emit continueScan();
        }
    });
    // Comes last because it writes to title_, message_ and proceed_, which must exist by now. The
    // dialog starts as a plain warning with an empty message.
    setSituation(std::nullopt, std::nullopt);
}

QString ScanStorageDialog::titleFor(bool hardStop)
{
    return hardStop ? QStringLiteral("Make room for scan storage") : QStringLiteral("Check scan storage before continuing");
}

// The warning's text wins when both are given, while the title and the proceed button still follow
// the error. With neither, the message is empty.
QString ScanStorageDialog::messageFor(const std::optional<ScanIndex::StorageError>& error,
                                      const std::optional<QString>& warning)
{
    if (warning) {
        return *warning;
    }
    if (error) {
        return error->description();
    }
    return QString();
}

void ScanStorageDialog::setSituation(const std::optional<ScanIndex::StorageError>& error,
                                     const std::optional<QString>& warning)
{
    hardStop_ = error.has_value();
    title_->setText(titleFor(hardStop_));
    message_->setText(messageFor(error, warning));
    proceed_->setText(hardStop_ ? QStringLiteral("Check again and retry") : QStringLiteral("Continue scan"));
    // The new message may wrap onto more or fewer lines, so the height is worked out again.
    adjustSize();
}

QString ScanStorageDialog::titleText() const { return title_->text(); }
QString ScanStorageDialog::messageText() const { return message_->text(); }

} // namespace qv
