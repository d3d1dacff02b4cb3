/*
 * Builds the frame of a report dialog and switches its results column between a busy row and the
 * report. The constructor starts no read: a derived sheet first places the results column in the
 * body, then calls reload(), which shows the busy row and hands over to startRead(). When the
 * report arrives, readInto() clears loading_ and runs rebuild() again, which this time ends in
 * showResults().
 */
#include "ui/managed/ReportSheet.hpp"

#include "ui/managed/SheetParts.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/Theme.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

ReportSheet::ReportSheet(const QString& title, const QString& readingText, int spacing, QWidget* parent)
    : QDialog(parent), readingText_(readingText)
{
    setWindowTitle(title);
    setFixedSize(640, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(title, Fonts::qvTitle(), &Theme::ink, this, false));
    header->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    column->addLayout(header);
    column->addWidget(SheetParts::divider(this));

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget(scroll_);
    body_ = new QVBoxLayout(host);
    body_->setContentsMargins(0, 0, 8, 0);
    body_->setSpacing(spacing);
    // The results column and the note are children of host but in no layout yet; until the derived
    // sheet adds them to body(), nothing positions them.
    resultsHost_ = new QWidget(host);
    results_ = new QVBoxLayout(resultsHost_);
    results_->setContentsMargins(0, 0, 0, 0);
    actionNote_ = plainLabel(QString(), Fonts::qvBody(), &Theme::warn, host);
    actionNote_->hide();
    scroll_->setWidget(host);
    column->addWidget(scroll_, 1);
    column->addWidget(SheetParts::divider(this));

    footer_ = new QHBoxLayout;
    refresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    refresh_->setAutoDefault(false);
    connect(refresh_, &QPushButton::clicked, this, &ReportSheet::reload);
    footer_->addWidget(refresh_);
    footer_->addStretch(1);
    column->addLayout(footer_);
}

QWidget* ReportSheet::bodyHost() const { return scroll_->widget(); }

void ReportSheet::setActionNote(const QString& text)
{
    actionNote_->setText(text);
    actionNote_->setVisible(!text.isEmpty());
}

void ReportSheet::reload()
{
    // Set before rebuild(), so the old results are gone and Refresh is off before the read starts.
    loading_ = true;
    rebuild();
    startRead();
}

void ReportSheet::rebuild()
{
    refresh_->setEnabled(!loading_);
    // Emptied on both paths, or the report would be stacked under the busy row.
    discardLayoutItems(results_);
    if (loading_) {
        results_->addLayout(SheetParts::progressRow(readingText_, &Theme::ink, resultsHost_));
        return;
    }
    showResults(results_, resultsHost_);
}

} // namespace qv
