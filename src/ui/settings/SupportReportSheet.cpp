/*
 * Shows one support report as text and writes it to a file the user picks. The constructor takes
 * the report over, and the preview and save() both read that one member, so the text on screen and
 * the saved file come from the same snapshot. A save runs from the button through choosePath to
 * the report's own save(), and the outcome lands in the feedback line.
 */
#include "ui/settings/SupportReportSheet.hpp"

#include "core/platform/ChooserFolders.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

SupportReportSheet::SupportReportSheet(SupportReport report, QWidget* parent)
    : QDialog(parent), report_(std::move(report)), preview_(new QPlainTextEdit(this)), feedback_(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Support report"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(570, 440);
    // This default opens the dialog in the folder ChooserFolders gives for support reports, with a
    // file name filled in. It captures this, which holds because the function is a member and goes
    // with the sheet.
    choosePath = [this]() -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save report"),
            QDir(ChooserFolders::start(ChooserFolders::Kind::supportReport)).filePath(QStringLiteral("Quorvane-support.json")),
            QStringLiteral("JSON (*.json)"));
        // Qt returns an empty string on cancel. It becomes nullopt before the folder is
        // remembered, so a cancel leaves the remembered folder as it was.
        if (path.isEmpty()) {
            return std::nullopt;
        }
        ChooserFolders::remember(ChooserFolders::Kind::supportReport, QFileInfo(path).absolutePath());
        return path;
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Support report"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    layout->addLayout(header);

    auto* note = new QLabel(QStringLiteral(
        "Review before sharing. Includes app version, kernel version and scan counts. It holds no file names, paths, "
        "account details or crash logs. Nothing is sent automatically."));
    note->setWordWrap(true);
    layout->addWidget(note);

    preview_->setReadOnly(true);
    preview_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    preview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    preview_->setPlainText(previewText());
    layout->addWidget(preview_, 1);

    feedback_->setWordWrap(true);
    // Takes no room in the layout until save() has an outcome to show.
    feedback_->setVisible(false);
    layout->addWidget(feedback_);

    auto* saveRow = new QHBoxLayout;
    auto* saveButton = new QPushButton(QStringLiteral("Save report…"));
    connect(saveButton, &QPushButton::clicked, this, &SupportReportSheet::save);
    saveRow->addWidget(saveButton);
    saveRow->addStretch(1);
    layout->addLayout(saveRow);
}

QString SupportReportSheet::previewText() const
{
    return QString::fromUtf8(report_.data());
}

QString SupportReportSheet::feedback() const
{
    // Visibility stands for "a save was tried". isVisible() also needs the sheet itself to be
    // shown, so a hidden sheet answers with an empty string.
    return feedback_->isVisible() ? feedback_->text() : QString();
}

void SupportReportSheet::save()
{
    // An unset choosePath counts as a cancel, since calling an empty std::function would throw.
    const std::optional<QString> path = choosePath ? choosePath() : std::nullopt;
    if (!path) {
        return; // cancelled: the last message stays
    }
    feedback_->setText(report_.save(*path)
                           ? QStringLiteral("Report saved. You can attach it when contacting support.")
                           : QStringLiteral("Could not save the report. Choose another location and retry."));
    feedback_->setVisible(true);
}

} // namespace qv
