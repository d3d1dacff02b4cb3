/*
 * Builds the Containers & Volumes sheet and fills it from one engine reading at a time. reload
 * marks the sheet as loading and hands the reader to run_; a finished result replaces
 * observations_, and rebuild then draws new boxes from it. loading_ decides which widgets show, so
 * it has to be set before rebuild is called. showReport works from the same observations_,
 * previews the text in a modal dialog and saves it through saveReport, keeping the last failure in
 * exportError_.
 */
#include "ui/managed/ContainerStorageView.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/platform/FileSafety.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/managed/EngineDetails.hpp"
#include "ui/managed/SheetParts.hpp"
#include "ui/theme/Theme.hpp"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

namespace {

// Returns an empty string when the panel is cancelled, which showReport takes as "do nothing".
QString defaultSavePanel(QWidget* parent)
{
    // The panel asks before replacing an existing file.
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save report"),
                                        QDir::homePath() + "/Quorvane-storage-review.txt",
                                        QStringLiteral("Plain text (*.txt)"));
}

} // namespace

bool ContainerStorageView::saveReport(const QString& path, const QString& text, bool replace, QString* error)
{
    // The flag is inverted on the way down: replace == true is passed as false, and replace ==
    // false as true.
    return FileSafety::publishFileAtomically(path, text.toUtf8(), !replace, error);
}

// Calling an empty std::function throws, so an omitted reader or save panel is swapped for the
// real one here and later calls need no check.
ContainerStorageView::ContainerStorageView(QWidget* parent, Reader reader, SavePanel savePanel)
    : QDialog(parent), reader_(reader ? std::move(reader) : Reader([](std::stop_token stop) {
                                           return ContainerInventory::read(stop);
                                       })),
      savePanel_(savePanel ? std::move(savePanel) : SavePanel(defaultSavePanel))
{
    setWindowTitle(QStringLiteral("Containers & Volumes"));
    setMinimumSize(540, 380);
    resize(660, 520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(QStringLiteral("Containers & Volumes"), Fonts::system(17, QFont::Bold), std::nullopt,
                                 this, false));
    header->addStretch(1);
    refresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could start a
    // reading without a click.
    refresh_->setAutoDefault(false);
    connect(refresh_, &QPushButton::clicked, this, &ContainerStorageView::reload);
    header->addWidget(refresh_);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    column->addLayout(header);
    column->addWidget(plainLabel(QStringLiteral("Inspect the standard local Docker Desktop and OrbStack engines. "
                                                "Stopped containers can still reference persistent data."),
                                 Fonts::qvBody(), palette().color(QPalette::PlaceholderText), this));

    progress_ = new QWidget(this);
    progress_->setLayout(SheetParts::progressRow(QStringLiteral("Reading local engines…"), &Theme::ink, progress_));
    column->addWidget(progress_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll_, 1);

    auto* footer = new QHBoxLayout;
    reportButton_ = new QPushButton(QStringLiteral("Preview redacted report…"), this);
    reportButton_->setAutoDefault(false);
    connect(reportButton_, &QPushButton::clicked, this, &ContainerStorageView::showReport);
    footer->addWidget(reportButton_);
    footer->addStretch(1);
    column->addLayout(footer);
    column->addStretch(0);

    // Has to come last: reload calls rebuild at once, which dereferences refresh_, progress_,
    // scroll_ and reportButton_.
    reload();
}

void ContainerStorageView::reload()
{
    loading_ = true;
    rebuild();
    // The worker gets its own copy of the reader, so the lambda that runs off the GUI thread
    // captures no pointer to this sheet.
    const Reader reader = reader_;
    using Result = std::optional<QList<EngineObservation>>;
    run_.start<Result>(
        this,
        [reader](std::stop_token stop) -> Result {
            // No exception derived from std::exception leaves the worker. nullopt stays distinct
            // from an empty list, which is a finished reading that found no engine and does
            // replace what is shown.
            try {
                return reader(stop);
            } catch (const std::exception&) {
                return std::nullopt; // cancelled: nothing changes
            }
        },
        [this](Result result) {
            if (!result) {
                return;
            }
            // The order matters: rebuild needs the new observations and loading_ == false, or it
            // would return before drawing; loaded() goes out last, so its receivers find the sheet
            // already up to date.
            observations_ = std::move(*result);
            loading_ = false;
            rebuild();
            emit loaded();
        });
}

void ContainerStorageView::rebuild()
{
    refresh_->setEnabled(!loading_);
    progress_->setVisible(loading_);
    scroll_->setVisible(!loading_);
    reportButton_->setVisible(!loading_);
    // The boxes of the previous reading stay in the hidden scroll area until a new host takes
    // their place.
    if (loading_) {
        return;
    }
    // Created without a parent because setWidget below takes ownership.
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(12);
    const ContainerInventory::Overlap shared = ContainerInventory::overlap(observations_);
    if (!shared.projects.isEmpty() || !shared.volumes.isEmpty()) {
        auto* box = new QGroupBox(QStringLiteral("Names found in multiple engines"), host);
        auto* inner = new QVBoxLayout(box);
        // Names come from the engines, so each one is bounded separately before joining; one very
        // long name can't push the others out of the line.
        auto names = [](const QStringList& list) {
            QStringList out;
            for (const QString& n : list) {
                out << boundedText(n);
            }
            return out.join(QStringLiteral(", "));
        };
        if (!shared.projects.isEmpty()) {
            inner->addWidget(plainLabel("Compose projects: " + names(shared.projects), Fonts::qvBody(), std::nullopt, box));
        }
        if (!shared.volumes.isEmpty()) {
            inner->addWidget(plainLabel("Volumes: " + names(shared.volumes), Fonts::qvBody(), std::nullopt, box));
        }
        inner->addWidget(plainLabel(QStringLiteral("Each engine stores its own data. Inspect both copies and their "
                                                   "backups before deciding which to keep."),
                                    Fonts::qvCaption(), std::nullopt, box));
        column->addWidget(box);
    }
    for (const EngineObservation& o : observations_) {
        auto* box = new QGroupBox(runtimeName(o.runtime), host);
        auto* inner = new QVBoxLayout(box);
        inner->addWidget(new EngineDetails(o, box));
        column->addWidget(box);
    }
    // Takes up the spare height, so a few boxes stay at the top instead of being stretched over
    // the area.
    column->addStretch(1);
    // QScrollArea deletes the widget it held before, and with it all boxes of the last reading, so
    // no pointer into them may be kept. The host's layout has to be in place before this call, or
    // its contents would not show.
    scroll_->setWidget(host);
}

void ContainerStorageView::showReport()
{
    // Built once and used for both the preview and the save, so the file holds exactly the text
    // that was shown, even if observations_ changes while the dialog is open.
    const QString text = ContainerInventory::report(observations_);
    QDialog sheet(this);
    sheet.setWindowTitle(QStringLiteral("Redacted storage report"));
    sheet.setFixedSize(480, 430);
    auto* column = new QVBoxLayout(&sheet);
    column->addWidget(plainLabel(QStringLiteral("Redacted storage report"), Fonts::system(15, QFont::Bold),
                                 std::nullopt, &sheet, false));
    auto* body = new QPlainTextEdit(&sheet);
    body->setReadOnly(true);
    body->setPlainText(text);
    column->addWidget(body, 1);
    // An error from an earlier preview shows again here, since exportError_ outlives the dialog
    // and is cleared only by a successful save.
    auto* error = plainLabel(exportError_.value_or(QString()), Fonts::qvCaption(), errorColor, &sheet);
    error->setVisible(exportError_.has_value());
    column->addWidget(error);
    auto* row = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("Save report…"), &sheet);
    save->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("Close"), &sheet);
    close->setAutoDefault(false);
    row->addWidget(save);
    row->addStretch(1);
    row->addWidget(close);
    column->addLayout(row);
    connect(close, &QPushButton::clicked, &sheet, &QDialog::reject);
    // Capturing locals by reference works because exec() below keeps this function running for as
    // long as the dialog can be clicked.
    connect(save, &QPushButton::clicked, &sheet, [&] {
        const QString path = savePanel_(&sheet);
        // A cancelled panel is not a failure: an error already shown stays as it is.
        if (path.isEmpty()) {
            return;
        }
        QString message;
        // The panel confirmed any replacement of a file that was there.
        if (saveReport(path, text, QFileInfo::exists(path), &message)) {
            exportError_.reset();
        } else {
            exportError_ = message;
        }
        error->setText(exportError_.value_or(QString()));
        error->setVisible(exportError_.has_value());
    });
    sheet.exec();
}

} // namespace qv
