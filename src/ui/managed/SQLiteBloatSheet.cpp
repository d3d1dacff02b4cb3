#include "ui/managed/SQLiteBloatSheet.hpp"

#include "ui/managed/SheetParts.hpp"

#include "core/foundation/Formatters.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/Theme.hpp"

#include <QFontMetrics>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace qv {

namespace {

QColor secondary(const QWidget* w) { return w->palette().color(QPalette::PlaceholderText); }

QString bytes(qint64 value) { return ByteFormat::string(value); }

template <typename T>
struct Outcome {
    std::optional<T> value;
    QString error;
};

template <typename T>
Outcome<T> attempt(const std::function<T()>& work)
{
    try {
        return {work(), {}};
    } catch (const SQLiteBloatError& e) {
        return {std::nullopt, e.description()};
    } catch (const SQLiteError& e) {
        return {std::nullopt, e.description()};
    } catch (const std::exception& e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    }
}

} // namespace

SQLiteBloatSheet::SQLiteBloatSheet(QString path, QWidget* parent) : QDialog(parent), path_(std::move(path))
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
    auto* pathLabel = plainLabel(QString(), Fonts::qvCaption(), secondary(this), this, false);
    pathLabel->setText(pathLabel->fontMetrics().elidedText(path_, Qt::ElideMiddle, 440));
    pathLabel->setToolTip("<p>" + path_.toHtmlEscaped() + "</p>");
    titles->addWidget(pathLabel);
    header->addLayout(titles, 1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done, 0, Qt::AlignTop);
    column->addLayout(header);

    errorLabel_ = plainLabel(QString(), Fonts::qvCaption(), QColor(Qt::red), this);
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(errorLabel_);

    progress_ = new QWidget(this);
    progress_->setLayout(SheetParts::progressRow(QStringLiteral("Inspecting SQLite database…"),
                                                 palette().color(QPalette::WindowText), progress_));
    column->addWidget(progress_);

    figures_ = new QWidget(this);
    auto* figures = new QVBoxLayout(figures_);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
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
    grid->setColumnStretch(2, 1);
    figures->addLayout(grid);
    owners_ = plainLabel(QString(), Fonts::qvCaption(), QColor(0xE0, 0x7A, 0x10), figures_);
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

    vacuumLine_ = plainLabel(QString(), Fonts::qvCaption(), QColor(0x1E, 0x8E, 0x3E), this);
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

    refresh();
    loadReport();
}

void SQLiteBloatSheet::loadReport()
{
    working_ = true;
    error_.reset();
    refresh();
    const QString path = path_;
    auto* watcher = new QFutureWatcher<Outcome<SQLiteBloatReport>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const auto outcome = watcher->result();
        watcher->deleteLater();
        if (outcome.value) {
            report_ = outcome.value;
        } else {
            error_ = outcome.error;
        }
        working_ = false;
        refresh();
        emit workFinished();
    });
    watcher->setFuture(QtConcurrent::run([path] {
        return attempt<SQLiteBloatReport>([&] { return SQLiteBloatInspector::inspect(path, 10); });
    }));
}

void SQLiteBloatSheet::runVacuum()
{
    if (working_ || !report_ || !report_->owningAppsRunning.isEmpty()) {
        return;
    }
    working_ = true;
    error_.reset();
    refresh();
    const QString path = path_;
    auto* watcher = new QFutureWatcher<Outcome<SQLiteVacuumResult>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const auto outcome = watcher->result();
        watcher->deleteLater();
        if (outcome.value) {
            vacuum_ = outcome.value;
            loadReport();
            return;
        }
        error_ = outcome.error;
        working_ = false;
        refresh();
        emit workFinished();
    });
    watcher->setFuture(QtConcurrent::run([path] {
        return attempt<SQLiteVacuumResult>([&] { return SQLiteBloatInspector::safeVacuum(path); });
    }));
}

void SQLiteBloatSheet::refresh()
{
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));
    progress_->setVisible(!report_ && working_);
    figures_->setVisible(report_.has_value());
    if (report_) {
        fileSize_->setText(bytes(report_->fileSizeBytes));
        freelist_->setText(bytes(report_->freelistBytes()) + " (" + QString::number(report_->freelistPercent()) + "%)");
        walLabel_->setVisible(report_->walSizeBytes >= 1);
        wal_->setVisible(report_->walSizeBytes >= 1);
        wal_->setText(bytes(report_->walSizeBytes));
        owners_->setVisible(!report_->owningAppsRunning.isEmpty());
        owners_->setText("Quit " + report_->owningAppsRunning.join(QStringLiteral(", ")) +
                         " before compacting to avoid database corruption.");
        keysBox_->setVisible(!report_->topEntries.isEmpty());
        discardLayoutItems(keys_);
        for (const SQLiteKeyEntry& entry : report_->topEntries) {
            auto* line = new QHBoxLayout;
            auto* key = plainLabel(QString(), Fonts::monospaced(11), std::nullopt, nullptr, false);
            key->setText(key->fontMetrics().elidedText(entry.key.left(4096), Qt::ElideMiddle, 380));
            key->setToolTip("<p>" + entry.key.left(4096).toHtmlEscaped() + "</p>");
            line->addWidget(key);
            line->addStretch(1);
            line->addWidget(plainLabel(bytes(entry.valueBytes), Fonts::qvCaption(), secondary(this), nullptr, false));
            keys_->addLayout(line);
        }
        // As tall as the keys need, at most 160.
        const int rowHeight = QFontMetrics(Fonts::monospaced(11)).height() + keys_->spacing();
        keysScroll_->setFixedHeight(std::min(160, int(report_->topEntries.size()) * rowHeight + 4));
    }
    vacuumLine_->setVisible(vacuum_.has_value());
    if (vacuum_) {
        const QString sizes = "Compacted safely: " + bytes(vacuum_->beforeBytes) + QString::fromUtf8(" → ") +
                              bytes(vacuum_->afterBytes) + " (reclaimed " +
                              bytes(std::max<qint64>(0, vacuum_->beforeBytes - vacuum_->afterBytes)) + ").";
        vacuumLine_->setText(vacuum_->warning.isEmpty() ? sizes + " Original backup moved to Trash."
                                                        : sizes + ' ' + vacuum_->warning);
    }
    refreshButton_->setEnabled(!working_);
    vacuumButton_->setText(working_ ? QStringLiteral("Compacting…") : QStringLiteral("Safe Offline VACUUM"));
    vacuumButton_->setEnabled(!working_ && report_ && report_->owningAppsRunning.isEmpty());
}

} // namespace qv
