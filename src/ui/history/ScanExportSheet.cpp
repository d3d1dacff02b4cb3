/*
 * Builds the export sheet and keeps its controls in step with an export controller that does the
 * writing. Saving asks the chooser for a destination and hands it to the controller with the
 * format; each change the controller signals leads back to refresh(), which reads the controller's
 * state anew. The controller's working state is the one guard shared by saving, cancelling and
 * closing. The default chooser loops over the system save panel until the user cancels or picks a
 * name that is not taken.
 */
#include "ui/history/ScanExportSheet.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/history/ScanExportController.hpp"
#include "core/platform/ChooserFolders.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/Alert.hpp"
#include "ui/theme/FileOperationSheet.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/Theme.hpp"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace qv {

namespace {
constexpr int kWidth = 520;
constexpr int kInset = 24;
} // namespace

// The controller is a child of the sheet and is destroyed with it. It must exist before the body
// runs, which asks it about the index and connects to it.
ScanExportSheet::ScanExportSheet(const ScanResult& scan, QWidget* parent)
    : QDialog(parent), controller_(new ScanExportController(scan, this)), chooser_(&ScanExportSheet::chooseDestination)
{
    setWindowTitle(QStringLiteral("Export scan records"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(16);
    // The sheet follows its layout's size hint, so it grows and shrinks as the progress bar and
    // message come and go. The fixed label widths hold the width steady: 472 plus two insets of 24
    // is 520.
    column->setSizeConstraint(QLayout::SetFixedSize);
    const int textWidth = kWidth - 2 * kInset;
    // Wrapping labels need a known width to work out their height, so every label added here gets
    // the full text width.
    auto add = [column, textWidth](QLabel* label) {
        label->setFixedWidth(textWidth);
        column->addWidget(label);
        return label;
    };

    add(new ThemedLabel(QStringLiteral("Export scan records"), Fonts::system(17, QFont::Bold), &Theme::ink, this));
    add(wrappingLabel(QStringLiteral("Export stays on your computer. File names and full paths can reveal private "
                                     "information; review before sharing."),
                      Fonts::qvBody(), &Theme::ink, this));
    add(wrappingLabel(QString::fromUtf8(ScanExport::kCaveat), Fonts::system(12), &Theme::muted, this));
    if (!controller_->hasIndex()) {
        auto* warning = add(wrappingLabel(QStringLiteral("This scan has no full index. Only the loaded items will be "
                                                         "exported."),
                                          Fonts::qvBody(), &Theme::warn,
                                          this));
        warning->setObjectName(QStringLiteral("noIndexWarning"));
    }

    auto* formatRow = new QHBoxLayout;
    auto* formatLabel = new ThemedLabel(QStringLiteral("Format"), Fonts::qvBody(), &Theme::ink, this);
    format_ = new QComboBox(this);
    format_->setObjectName(QStringLiteral("format"));
    // Each entry carries its enum value as item data; format() and setFormat() go through that
    // data, so the order of the entries does not matter.
    format_->addItem(QStringLiteral("CSV — spreadsheet"), int(ScanExport::Format::csv));
    format_->addItem(QStringLiteral("JSON — developer tools"), int(ScanExport::Format::json));
    formatLabel->setBuddy(format_);
    formatRow->addWidget(formatLabel);
    formatRow->addWidget(format_);
    formatRow->addStretch(1);
    column->addLayout(formatRow);

    add(wrappingLabel(QStringLiteral("Up to 1,000,000 records per export. The file reports whether records were "
                                     "omitted."),
                      Fonts::system(10), &Theme::ink, this));

    progressLabel_ = add(new ThemedLabel(QStringLiteral("Exporting…"), Fonts::qvBody(), &Theme::ink, this));
    progress_ = new QProgressBar(this);
    // An empty range makes the bar a busy indicator with no percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(textWidth);
    column->addWidget(progress_);

    message_ = add(wrappingLabel(QString(), Fonts::qvBody(), &Theme::ink, this));
    message_->setObjectName(QStringLiteral("message"));
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QHBoxLayout;
    leftButton_ = new QPushButton(QStringLiteral("Done"), this);
    leftButton_->setObjectName(QStringLiteral("leftButton"));
    // Without this the button could become the default when focused, and Return would leave the
    // sheet instead of saving.
    leftButton_->setAutoDefault(false);
    saveButton_ = new QVPrimaryButton(QStringLiteral("Save export…"), false, this);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    saveButton_->setDefault(true);
    buttons->addWidget(leftButton_);
    buttons->addStretch(1);
    buttons->addWidget(saveButton_);
    column->addLayout(buttons);

    connect(leftButton_, &QPushButton::clicked, this, &ScanExportSheet::reject);
    connect(saveButton_, &QPushButton::clicked, this, &ScanExportSheet::save);
    connect(controller_, &ScanExportController::changed, this, &ScanExportSheet::refresh);
    refresh();
}

// The delegated constructor has built the controls and the controller before the sheet is tied to
// the model.
ScanExportSheet::ScanExportSheet(AppState& app, const ScanResult& scan, QWidget* parent) : ScanExportSheet(scan, parent)
{
    FileOperationSheet::tie(this, *controller_, app, ShellSheet::scanExport);
}

ScanExportSheet::~ScanExportSheet() = default;

ScanExport::Format ScanExportSheet::format() const { return ScanExport::Format(format_->currentData().toInt()); }

void ScanExportSheet::setFormat(ScanExport::Format format) { format_->setCurrentIndex(format_->findData(int(format))); }

void ScanExportSheet::save()
{
    // save() is public, so the disabled button alone would not keep a second export from starting.
    if (controller_->working()) {
        return;
    }
    // Read once before the panel opens, so the proposed name and the written content use the same
    // format.
    const ScanExport::Format chosen = format();
    const std::optional<QString> destination = chooser_(this, chosen);
    if (!destination || destination->isEmpty()) {
        return;
    }
    controller_->start(*destination, chosen);
}

QMessageBox* ScanExportSheet::existingFileAlert(const QString& fileName, QWidget* parent)
{
    QMessageBox* box = Alert::create(
        {QStringLiteral("Choose another name"), {},
         QStringLiteral("“%1” already exists. Exports never replace a file; choose another name.")
             .arg(FileNameCodec::displayable(fileName)),
         QMessageBox::Information},
        parent);
    box->setObjectName(QStringLiteral("exportFileExistsAlert"));
    box->addButton(QMessageBox::Ok);
    return box;
}

std::optional<QString> ScanExportSheet::chooseDestination(QWidget* parent, ScanExport::Format format)
{
    QString folder = ChooserFolders::start(ChooserFolders::Kind::exportRecords);
    QString name = ScanExport::defaultFileName(format);
    const bool json = format == ScanExport::Format::json;
    // Each round opens a fresh panel with the current folder and name. The loop ends with a
    // cancelled panel or a free name, never with an existing file.
    for (;;) {
        QFileDialog panel(parent, QStringLiteral("Export scan records"), folder);
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setFileMode(QFileDialog::AnyFile);
        // Exports never replace a file, so the panel must not offer to.
        panel.setOption(QFileDialog::DontConfirmOverwrite, true);
        panel.setNameFilter(json ? QStringLiteral("JSON (*.json)") : QStringLiteral("Comma-separated text (*.csv)"));
        panel.setDefaultSuffix(ScanExport::rawValue(format));
        panel.selectFile(name);
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        const QString chosen = panel.selectedFiles().constFirst();
        const QFileInfo info(chosen);
        // Remembered before the name is checked, so the folder is kept even when the name is
        // refused.
        ChooserFolders::remember(ChooserFolders::Kind::exportRecords, info.absolutePath());
        // exists() follows symbolic links and reports false for a link whose target is gone; the
        // second test catches that link, since its name is taken too.
        if (!info.exists() && !info.isSymLink()) {
            return chosen;
        }
        std::unique_ptr<QMessageBox> exists(existingFileAlert(info.fileName(), parent));
        exists->exec();
        folder = info.absolutePath();
        // Proposes a variant for the next round: "scan.csv" becomes "scan 2.csv", and if that is
        // taken as well, "scan 2 2.csv". Only the last suffix is dropped, so "a.b.json" becomes
        // "a.b 2.json".
        name = info.completeBaseName() + QStringLiteral(" 2.") + ScanExport::rawValue(format);
    }
}

void ScanExportSheet::refresh()
{
    const bool working = controller_->working();
    format_->setEnabled(!working);
    saveButton_->setEnabled(!working);
    leftButton_->setText(working ? QStringLiteral("Cancel export") : QStringLiteral("Done"));
    progressLabel_->setVisible(working);
    progress_->setVisible(working);
    const qint64 rows = controller_->rowsWritten();
    progressLabel_->setText(rows > 0 ? QStringLiteral("Exporting… ") +
                                         CountFormat::counted(rows, QStringLiteral("record"), QStringLiteral("records"))
                                     : QStringLiteral("Exporting…"));
    const std::optional<QString> message = controller_->message();
    // Hidden rather than left blank, so that an absent message takes no room in the layout.
    message_->setVisible(message.has_value());
    message_->setText(message.value_or(QString()));
    // A dynamic property, readable from outside by name without access to the controller.
    setProperty("working", working);
}

void ScanExportSheet::reject()
{
    // The first call during an export only asks the controller to cancel and keeps the sheet open.
    // Once the controller has stopped working, a further call closes it.
    if (controller_->working()) {
        controller_->cancel();
        return;
    }
    QDialog::reject();
}

void ScanExportSheet::closeEvent(QCloseEvent* event)
{
    // The base class would answer a close request by calling reject(), which cancels the export.
    // Ignoring the event here lets the export run on.
    if (controller_->working()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace qv
