/*
 * Shows the state of one database session and passes the user's two requests, inspect and compact,
 * on to it. The constructor builds the fixed widgets once, connects to the session and only then
 * asks for the first report. Each change the session signals leads to refresh(), which sets texts,
 * visibility and buttons from the session's current state; the sheet holds no results of its own.
 * On closing, a session still at work is handed to the application object.
 */
#include "ui/managed/SQLiteBloatSheet.hpp"

#include "ui/managed/SheetParts.hpp"

#include "core/foundation/Formatters.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/Theme.hpp"

#include <QFontMetrics>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

namespace {

QColor secondary(const QWidget* w) { return w->palette().color(QPalette::PlaceholderText); }

QString bytes(qint64 value) { return ByteFormat::string(value); }

} // namespace

// The session starts as a child of the sheet and is deleted with it, unless the destructor finds
// it working and moves it out.
SQLiteBloatSheet::SQLiteBloatSheet(QString path, QWidget* parent) : QDialog(parent), session_(new SQLiteBloatSession(std::move(path), this))
{
    setWindowTitle(QStringLiteral("SQLite Database Inspector"));
    setMinimumSize(540, 340);
    resize(620, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(plainLabel(QStringLiteral("SQLite Database Inspector"), Fonts::system(17, QFont::Bold),
                                 std::nullopt, this, false));
    // Created empty so that the label's own font can measure the path. The middle is cut at 440
    // pixels, which keeps the start of the path and the file name in view; the tooltip is made
    // from the uncut path.
    auto* pathLabel = plainLabel(QString(), Fonts::qvCaption(), secondary(this), this, false);
    pathLabel->setText(pathLabel->fontMetrics().elidedText(PlainText::name(session_->path()), Qt::ElideMiddle, 440));
    pathLabel->setToolTip(PlainText::nameToolTip(session_->path()));
    titles->addWidget(pathLabel);
    header->addLayout(titles, 1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done, 0, Qt::AlignTop);
    column->addLayout(header);

    errorLabel_ = plainLabel(QString(), Fonts::qvCaption(), errorColor, this);
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(errorLabel_);

    progress_ = new QWidget(this);
    progress_->setLayout(SheetParts::progressRow(QStringLiteral("Inspecting SQLite database…"), &Theme::ink, progress_));
    column->addWidget(progress_);

    figures_ = new QWidget(this);
    auto* figures = new QVBoxLayout(figures_);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    // Adds one name and value pair to the grid. The value label goes out through the reference
    // into the member that refresh() fills later; the name label is returned because the WAL row
    // has to hide both of its halves.
    auto row = [&](int r, const QString& label, QLabel*& value) -> QLabel* {
        auto* name = plainLabel(label, Fonts::qvBody(), secondary(this), figures_, false);
        value = plainLabel(QString(), Fonts::qvBody(), std::nullopt, figures_, false);
        
        grid->addWidget(name, r, 0);
        grid->addWidget(value, r, 1);
        return name;
    };
    row(0, QStringLiteral("Database file size"), fileSize_);
    row(1, QStringLiteral("Freelist bloat (reclaimable via VACUUM)"), freelist_);
    walLabel_ = row(2, QStringLiteral("WAL journal size"), wal_);
    // Column 2 holds nothing and takes the spare width, so the values stay next to their names.
    grid->setColumnStretch(2, 1);
    figures->addLayout(grid);
    owners_ = plainLabel(QString(), Fonts::qvCaption(), &Theme::warn, figures_);
    figures->addWidget(owners_);
    keysBox_ = new QGroupBox(QStringLiteral("Largest Keys in ItemTable"), figures_);
    auto* keysLayout = new QVBoxLayout(keysBox_);
    auto* scroll = new QScrollArea(keysBox_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    keysScroll_ = scroll;
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* keysHost = new QWidget(scroll);
    keys_ = new QVBoxLayout(keysHost);
    keys_->setContentsMargins(0, 0, 0, 0);
    keys_->setSpacing(4);
    scroll->setWidget(keysHost);
    keysLayout->addWidget(scroll);
    figures->addWidget(keysBox_);
    column->addWidget(figures_);

    vacuumLine_ = plainLabel(QString(), Fonts::qvCaption(), &Theme::free, this);
    vacuumLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(vacuumLine_);
    column->addStretch(1);

    auto* footer = new QHBoxLayout;
    refreshButton_ = new QPushButton(QStringLiteral("Refresh"), this);
    refreshButton_->setAutoDefault(false);
    connect(refreshButton_, &QPushButton::clicked, this, &SQLiteBloatSheet::loadReport);
    footer->addWidget(refreshButton_);
    footer->addStretch(1);
    vacuumButton_ = new QVButton(QVButton::Kind::primary, QStringLiteral("Safe Offline VACUUM"), false, this);
    vacuumButton_->setAutoDefault(false);
    connect(vacuumButton_, &QPushButton::clicked, this, &SQLiteBloatSheet::runVacuum);
    footer->addWidget(vacuumButton_);
    column->addLayout(footer);

    // Connected before loadReport() below, so that no change from the first inspection is missed.
    connect(session_, &SQLiteBloatSession::changed, this, &SQLiteBloatSheet::refresh);
    connect(session_, &SQLiteBloatSession::workFinished, this, &SQLiteBloatSheet::workFinished);
    // Gives the panels and buttons a state that fits a session without a report, before the first
    // inspection begins.
    refresh();
    loadReport();
}

SQLiteBloatSheet::~SQLiteBloatSheet()
{
    // Closing must not freeze the window until a compaction ends.
    if (session_->isWorking()) {
        // No signal of the session may reach a sheet that is being destroyed.
        session_->disconnect(this);
        // Must happen here: the base class destructor deletes the children the sheet still has,
        // and that would include the running session.
        session_->setParent(QCoreApplication::instance());
        // With the sheet gone, the session deletes itself once its work ends. It is both sender
        // and receiver, so this connection does not depend on the sheet.
        connect(session_, &SQLiteBloatSession::workFinished, session_, &QObject::deleteLater);
    }
}

void SQLiteBloatSheet::loadReport() { session_->loadReport(); }

void SQLiteBloatSheet::runVacuum() { session_->runVacuum(); }

void SQLiteBloatSheet::refresh()
{
    const bool working = session_->isWorking();
    const std::optional<SQLiteBloatReport>& report = session_->report();
    const std::optional<SQLiteVacuumResult>& vacuum = session_->vacuumResult();
    const std::optional<QString>& error = session_->errorMessage();
    errorLabel_->setVisible(error.has_value());
    errorLabel_->setText(error.value_or(QString()));
    // The busy row stands in only while there is no report. With one present the figures stay
    // visible during work, and the disabled buttons show that something is running.
    progress_->setVisible(!report && working);
    figures_->setVisible(report.has_value());
    if (report) {
        fileSize_->setText(bytes(report->fileSizeBytes));
        freelist_->setText(bytes(report->freelistBytes()) + " (" + QString::number(report->freelistPercent()) + "%)");
        // An absent or empty log gives 0 bytes, and then the name and the value are hidden
        // together.
        walLabel_->setVisible(report->walSizeBytes >= 1);
        wal_->setVisible(report->walSizeBytes >= 1);
        wal_->setText(bytes(report->walSizeBytes));
        owners_->setVisible(!report->owningAppsRunning.isEmpty());
        owners_->setText("Quit " + report->owningAppsRunning.join(QStringLiteral(", ")) +
                         " before compacting to avoid database corruption.");
        keysBox_->setVisible(!report->topEntries.isEmpty());
        // refresh() runs on every change, so the rows are built anew each time; without this the
        // keys would be listed twice.
        discardLayoutItems(keys_);
        for (const SQLiteKeyEntry& entry : report->topEntries) {
            auto* line = new QHBoxLayout;
            // Created without a parent; adding the row to keys_ below gives its labels the
            // scrolled widget as their parent.
            auto* key = plainLabel(QString(), Fonts::monospaced(11), std::nullopt, nullptr, false);
            // A key can be very long, so only its first 4096 characters are cleaned and measured,
            // then cut in the middle to 380 pixels.
            key->setText(key->fontMetrics().elidedText(PlainText::name(entry.key.left(4096)), Qt::ElideMiddle, 380));
            key->setToolTip(PlainText::nameToolTip(entry.key.left(4096)));
            line->addWidget(key);
            line->addStretch(1);
            line->addWidget(plainLabel(bytes(entry.valueBytes), Fonts::qvCaption(), secondary(this), nullptr, false));
            keys_->addLayout(line);
        }
        // As tall as the keys need, at most 160.
        const int rowHeight = QFontMetrics(Fonts::monospaced(11)).height() + keys_->spacing();
        // With a font height of 16 and the spacing of 4 a row counts 20: three keys give 3 * 20 +
        // 4 = 64, while eight would give 164 and are held at 160, the rest reached by scrolling.
        keysScroll_->setFixedHeight(std::min(160, int(report->topEntries.size()) * rowHeight + 4));
    }
    vacuumLine_->setVisible(vacuum.has_value());
    if (vacuum) {
        // The reclaimed size is held at zero or above: 100 bytes before and 120 after reads as 0
        // reclaimed, not -20.
        const QString sizes = "Compacted safely: " + bytes(vacuum->beforeBytes) + QString::fromUtf8(" → ") +
                              bytes(vacuum->afterBytes) + " (reclaimed " +
                              bytes(std::max<qint64>(0, vacuum->beforeBytes - vacuum->afterBytes)) + ").";
        // A warning takes the place of the sentence about the backup; the two are never shown
        // together.
        vacuumLine_->setText(vacuum->warning.isEmpty() ? sizes + " Original backup moved to Trash."
                                                        : sizes + ' ' + vacuum->warning);
    }
    refreshButton_->setEnabled(!working);
    vacuumButton_->setText(working ? QStringLiteral("Compacting…") : QStringLiteral("Safe Offline VACUUM"));
    // Needs a report, since only that tells whether an owning app runs. The list is as old as the
    // report: after quitting the app, the button comes back only when a new report names no owner.
    vacuumButton_->setEnabled(!working && report && report->owningAppsRunning.isEmpty());
}

} // namespace qv
