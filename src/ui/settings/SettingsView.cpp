/*
 * Builds the settings page, a scrolling column of cards for theme, updates, privacy, scan storage
 * and command line setup, and keeps it in step with the application's state. The constructor first
 * creates the SettingsState that does the measuring, index maintenance and CLI work, then the
 * cards, then the connections, and finally runs each update method once. From then on control goes
 * one way round: a click calls the model, the model signals a change, and an update method rereads
 * the model and rewrites the widgets. The update methods keep no copy of what they read, so they
 * can run again at any time. Showing the page starts a new storage measurement, and hiding it
 * discards the pending one.
 */
#include "ui/settings/SettingsView.hpp"
#include "ui/settings/UpdateCheckAnswer.hpp"

#include "core/agent/CLIIntegrationService.hpp"
#include "core/diagnostics/CrashReporter.hpp"
#include "core/diagnostics/SettingsState.hpp"
#include "core/diagnostics/SupportReport.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/state/AppState.hpp"
#include "core/state/AppUpdateController.hpp"
#include "ui/settings/SupportReportSheet.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/StatRow.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QUrl>

namespace qv {

namespace {

// One theme of the picker: its accent dot over its name, outlined in the
// current accent when it is the chosen theme.
class ThemeChoiceButton : public QAbstractButton {
public:
    ThemeChoiceButton(Theme theme, QWidget* parent) : QAbstractButton(parent), theme_(std::move(theme))
    {
        // Checkable without an exclusive group, so a click on the chosen theme would uncheck it.
        // SettingsView::updateThemeButtons sets the checked states again after a click.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(theme_.name + " theme");
        setText(theme_.name);
        // Expanding lets the buttons of the picker share the full width of the card; the height
        // stays at the size hint.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const Theme& theme() const { return theme_; }
    // The height adds up what paintEvent stacks: 9 above the dot, the 18 pixel dot, a gap of 6,
    // the text line and 9 below. With a text line of 15 pixels that makes 57. Change these numbers
    // in both places together.
    QSize sizeHint() const override
    {
        QFont f = Fonts::system(12, QFont::Medium);
        return {QFontMetrics(f).horizontalAdvance(theme_.name) + 20, 9 + 18 + 6 + QFontMetrics(f).height() + 9};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Two themes meet here: the frame, fill and text use the theme in force, and only the dot
        // uses the accent of the theme on offer.
        const Theme current = ThemeEnvironment::theme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        // Half the pen's width: a 2 pixel outline is inset by 1 and a 1 pixel outline by 0.5, so
        // the stroke stays inside the widget and is not clipped at its edges.
        const qreal inset = selected ? 1.0 : 0.5;
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        p.setPen(QPen(selected ? current.accent : current.line, selected ? 2.0 : 1.0));
        p.setBrush(current.cardAlt);
        p.drawRoundedRect(box, 8, 8);
        const QRectF dot(width() / 2.0 - 9, 9, 18, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(theme_.accent);
        p.drawEllipse(dot);
        p.setPen(current.ink);
        p.setFont(Fonts::system(12, QFont::Medium));
        // The dot ends at 9 + 18 = 27, so the text starts at 33. In a widget 57 high this leaves
        // 57 - 27 - 6 - 9 = 15 pixels, the text line that sizeHint counted.
        p.drawText(QRectF(0, dot.bottom() + 6, width(), height() - dot.bottom() - 6 - 9), Qt::AlignHCenter | Qt::AlignTop,
                   theme_.name);
    }

private:
    Theme theme_;
};

// Returns a layout without a parent. The caller has to put it into another layout with addLayout,
// which takes over its ownership.
QHBoxLayout* row(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The card has no parent yet; it gets one when the constructor adds it to the column's layout.
QVCard* card()
{
    auto* c = new QVCard(16);
    c->contentLayout()->setSpacing(10);
    return c;
}

} // namespace

// Both objects are used for as long as the view exists, by click handlers and update methods
// alike, so they must outlive it.
SettingsView::SettingsView(AppState& state, AppUpdateController& updates, QWidget* parent)
    : QWidget(parent), state_(state), updates_(updates)
{
    // The index path is looked up when maintenance is run, not when the view is built, so the scan
    // open at that moment is the one passed as protected. Without an open scan no path is passed.
    SettingsState::Maintenance maintenance = [this](SettingsState::MaintenanceDone done) {
        const std::optional<QString> protecting = state_.session().scan() ? state_.session().scan()->indexPath : std::nullopt;
        state_.scanStore().removeUnusedIndexes(protecting, {}, std::move(done));
    };
    // Looked up at each refresh (tests replace it), and copied: the measurement
    // may still run after this view is gone.
    SettingsState::StorageLoaderSource loader = [this] { return state_.services().storageHealthLoader; };
    // Must exist before the cards are built, because storageCard and cliCard connect their buttons
    // straight to it. It is a child of the view and is deleted with it.
    settings_ = new SettingsState(std::move(loader), std::move(maintenance),
                                  QCoreApplication::applicationDirPath(), CLIIntegrationService::defaultLinkPath(),
                                  this);
    // A default that can be replaced: the copy buttons look this member up at the click, so a
    // function assigned later is the one they use.
    writeClipboard = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(text);
        }
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A permanent vertical bar keeps the column's width constant when messages and rows appear or
    // disappear, so the text does not wrap anew each time.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);
    auto* column = new QWidget;
    // The window paints the theme's paper; nothing above it may paint the
    // system colour over it (a dark theme would get a light page). No style
    // sheet: one would freeze the scroll bar and the bars below in the
    // palette they were first polished with.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->viewport()->setObjectName(QStringLiteral("settingsViewport"));
    column->setObjectName(QStringLiteral("settingsColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(text(QStringLiteral("Settings"), Fonts::qvTitle(), &Theme::ink));
    layout->addWidget(appearanceCard());
    layout->addWidget(updatesCard());
    layout->addWidget(privacyCard());
    layout->addWidget(storageCard());
    layout->addWidget(cliCard());
    // Takes up the spare height, so on a tall window the cards stay together at the top instead of
    // being spread out.
    layout->addStretch(1);
    scroll->setWidget(column);
    column->setAutoFillBackground(false); // the scroll area turned it on

    // Covers theme changes made elsewhere too, not just clicks on the picker.
    connect(&state_.shell(), &ShellState::themeIDChanged, this, &SettingsView::updateThemeButtons);
    connect(&state_.session(), &ScanSession::isScanningChanged, this, &SettingsView::updateMaintenance);
    connect(&state_.session(), &ScanSession::isCheckingScanStorageChanged, this, &SettingsView::updateMaintenance);
    // What canSafelyRestart() reads.
    for (auto signal : {&ScanSession::isScanningChanged, &ScanSession::isCheckingScanStorageChanged,
                        &ScanSession::isReopeningScanChanged, &ScanSession::activeFileOperationsChanged}) {
        connect(&state_.session(), signal, this, &SettingsView::updateUpdates);
    }
    connect(&state_.analyses(), &ScanAnalyses::isFindingDuplicatesChanged, this, &SettingsView::updateUpdates);
    connect(&state_.cleanup(), &CleanupQueue::isRunningChanged, this, &SettingsView::updateUpdates);
    connect(&state_.cleanup(), &CleanupQueue::itemsChanged, this, &SettingsView::updateUpdates);
    connect(&state_.snapshots(), &SnapshotStore::isSavingChanged, this, &SettingsView::updateUpdates);
    // The update card depends on the controller as well as on the application's state, so these
    // signals lead to the same method as the ones above.
    connect(&updates_, &AppUpdateController::canCheckChanged, this, &SettingsView::updateUpdates);
    connect(&updates_, &AppUpdateController::automaticallyChecksChanged, this, &SettingsView::updateUpdates);
    connect(&updates_, &AppUpdateController::lastCheckMessageChanged, this, &SettingsView::updateUpdates);
    // A storage change feeds two methods, since a running measurement alters the figures and
    // spinner in updateStorage and also disables the buttons in updateMaintenance.
    connect(settings_, &SettingsState::storageChanged, this, &SettingsView::updateStorage);
    connect(settings_, &SettingsState::storageChanged, this, &SettingsView::updateMaintenance);
    connect(settings_, &SettingsState::maintenanceChanged, this, &SettingsView::updateMaintenance);
    connect(settings_, &SettingsState::cliChanged, this, &SettingsView::updateCLI);
    // Signals report only later changes, so the first state is filled in by hand. The cards must
    // be complete by now, as most of these methods use their widgets without a null check.
    updateThemeButtons();
    updateUpdates();
    updateStorage();
    updateMaintenance();
    updateCLI();
    updateCrashLogs();
}

SettingsView::~SettingsView() = default;

// The colour is given as a member of Theme instead of a fixed value, which leaves the choice of
// theme to plainLabel. The label starts without a parent and is owned once a layout with a widget
// takes it. Its text can be selected, so messages can be copied.
QLabel* SettingsView::text(const QString& content, const QFont& font, QColor Theme::*color)
{
    QLabel* label = plainLabel(content, font, color, nullptr);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void SettingsView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Checked at each show rather than in the constructor, because openScanHistory can be assigned
    // after the view was built. Without it the button would do nothing, so it is hidden.
    manageScans_->setVisible(bool(openScanHistory));
    updateCrashLogs();
    settings_->refreshStorageHealth();
}

void SettingsView::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // The counterpart of the refresh in showEvent, which asks for a new measurement at the next
    // show anyway.
    settings_->discardPendingRefresh();
}

// ---------------------------------------------------------------- Appearance

QWidget* SettingsView::appearanceCard()
{
    QVCard* c = card();
    c->contentLayout()->addWidget(sectionLabel(QStringLiteral("Appearance")));
    QHBoxLayout* buttons = row(6);
    for (const Theme& theme : Themes::all()) {
        auto* button = new ThemeChoiceButton(theme, c);
        // The id is captured by value, since the loop's reference to the theme is gone by the time
        // of a click.
        connect(button, &QAbstractButton::clicked, this, [this, id = theme.id] {
            state_.setThemeID(id);
            updateThemeButtons(); // the same id again still shows as chosen
        });
        themeButtons_.push_back(button);
        buttons->addWidget(button);
    }
    c->contentLayout()->addLayout(buttons);
    return c;
}

void SettingsView::updateThemeButtons()
{
    // The cast relies on appearanceCard adding only ThemeChoiceButton objects to this list. The
    // chosen theme is found by id, so if no id matches, no button is checked.
    for (QAbstractButton* button : themeButtons_) {
        const bool chosen = static_cast<ThemeChoiceButton*>(button)->theme().id == state_.shell().themeID();
        button->setChecked(chosen);
        button->update();
    }
}

// ---------------------------------------------------------------- App updates

QWidget* SettingsView::updatesCard()
{
    QVCard* c = card();
    c->contentLayout()->addWidget(text(QStringLiteral("App updates"), Fonts::qvHeadline(), &Theme::ink));
    autoUpdates_ = new QCheckBox(QStringLiteral("Automatically check for updates"), c);
    autoUpdates_->setFont(Fonts::qvBody());
    setTextColor(autoUpdates_, &Theme::ink);
    // Reacts to toggled, which setChecked also emits. That is why updateUpdates blocks the box's
    // signals while it copies the controller's value into it.
    connect(autoUpdates_, &QCheckBox::toggled, this, [this](bool on) { updates_.setAutomaticChecks(on); });
    c->contentLayout()->addWidget(autoUpdates_);
    c->contentLayout()->addWidget(text(
        QStringLiteral("This build has no update source, so a check only says so and nothing is downloaded. Get "
                       "new versions where you installed Quorvane from; no scan data is sent."),
        Fonts::qvCaption(), &Theme::muted));
    QHBoxLayout* buttons = row(10);
    checkUpdates_ = new QVSecondaryButton(QStringLiteral("Check for Updates…"));
    // The answer comes over this window, which stays.
    connect(checkUpdates_, &QPushButton::clicked, this, [this] { UpdateCheckAnswer::ask(updates_, this); });
    buttons->addWidget(checkUpdates_);
    buttons->addStretch(1);
    c->contentLayout()->addLayout(buttons);
    updateMessage_ = text({}, Fonts::qvCaption(), &Theme::muted);
    c->contentLayout()->addWidget(updateMessage_);
    return c;
}

void SettingsView::updateUpdates()
{
    // The checkbox stands for the whole card: updatesCard creates it before the button and the
    // message label, and nothing calls this method in between.
    if (!autoUpdates_) {
        return;
    }
    // Without the blocker, showing the controller's value would emit toggled and send the same
    // value back to the controller as if the user had chosen it.
    const QSignalBlocker block(autoUpdates_);
    autoUpdates_->setChecked(updates_.automaticallyChecks());
    // Needs both the controller's consent and a state in which a restart would be safe, so running
    // work such as a scan can disable the button.
    checkUpdates_->setEnabled(updates_.canCheck() && state_.canSafelyRestart());
    updateMessage_->setText(updates_.lastCheckMessage().value_or(QString()));
    updateMessage_->setVisible(updates_.lastCheckMessage().has_value());
}

// ---------------------------------------------------------------- Privacy

QWidget* SettingsView::privacyCard()
{
    QVCard* c = card();
    QVBoxLayout* l = c->contentLayout();
    l->addWidget(sectionLabel(QStringLiteral("Privacy")));
    QHBoxLayout* preview = row(8);
    auto* previewButton = new QVSecondaryButton(QStringLiteral("Preview support report…"));
    connect(previewButton, &QPushButton::clicked, this, &SettingsView::openSupportReport);
    preview->addWidget(previewButton);
    preview->addStretch(1);
    l->addLayout(preview);
    l->addWidget(new StatRow(QStringLiteral("Network"), QStringLiteral("App update checks only")));
    l->addWidget(new StatRow(QStringLiteral("Analytics"), QStringLiteral("None")));

    auto* toggleRow = new QWidget(c);
    auto* toggleLayout = new QHBoxLayout(toggleRow);
    toggleLayout->setContentsMargins(0, 0, 0, 0);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(1);
    labels->addWidget(text(QStringLiteral("Save crash reports locally"), Fonts::qvBody(), &Theme::ink));
    labels->addWidget(text(QStringLiteral("Stored locally in ~/.local/state/Quorvane/Logs. Never sent anywhere."),
                           Fonts::qvCaption(), &Theme::faintText));
    // The stretch gives the labels all spare width and pushes the checkbox to the right edge. The
    // box has no text of its own, hence its accessible name.
    toggleLayout->addLayout(labels, 1);
    crashReports_ = new QCheckBox(toggleRow);
    crashReports_->setAccessibleName(QStringLiteral("Save crash reports locally"));
    setTextColor(crashReports_, &Theme::ink);
    // Comes before the preferences are opened, here and in the handler below. Keep that order when
    // adding another access.
    RuntimePaths::preferenceMigration();
    // A missing entry counts as off. The value is set before the handler is connected, so loading
    // it neither writes the preference nor installs the reporter.
    crashReports_->setChecked(UserDefaults().boolValue(QString::fromLatin1(CrashReporter::kDefaultsKey), false));
    connect(crashReports_, &QCheckBox::toggled, this, [](bool on) {
        RuntimePaths::preferenceMigration();
        UserDefaults().setValue(QString::fromLatin1(CrashReporter::kDefaultsKey), on);
        // Switching on also installs the reporter in the running process; switching off only
        // stores the choice.
        if (on) {
            CrashReporter::install();
        }
    });
    toggleLayout->addWidget(crashReports_, 0, Qt::AlignVCenter);
    l->addWidget(toggleRow);

    QHBoxLayout* logs = row(8);
    showCrashLogs_ = new QVSecondaryButton(QStringLiteral("Show crash logs"));
    connect(showCrashLogs_, &QPushButton::clicked, this,
            [this] { DesktopActions::openFolder(CrashReporter::logDirectory(), this); });
    logs->addWidget(showCrashLogs_);
    logs->addStretch(1);
    l->addLayout(logs);
    return c;
}

// Runs at construction and at each show, so the button appears only when there are reports to look
// at.
void SettingsView::updateCrashLogs()
{
    if (showCrashLogs_) {
        showCrashLogs_->setVisible(!CrashReporter::recentReports().isEmpty());
    }
}

void SettingsView::openSupportReport()
{
    // At most one report sheet is kept. A new request replaces the old sheet, because its content
    // was fixed from the scan state at the time it was opened.
    if (supportSheet_) {
        supportSheet_->close();
        supportSheet_->deleteLater();
    }
    auto* sheet = new SupportReportSheet(SupportReport::current(state_.session().isScanning(), state_.session().scan()), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    supportSheet_ = sheet;
    // The old sheet is deleted later, when supportSheet_ may already point to its successor. The
    // comparison stops that late signal from clearing the new pointer. The captured pointer is
    // only compared, never followed.
    connect(sheet, &QObject::destroyed, this, [this, sheet] {
        if (supportSheet_ == sheet) {
            supportSheet_ = nullptr;
        }
    });
    sheet->open();
}

// ---------------------------------------------------------------- Scan storage

QWidget* SettingsView::storageCard()
{
    QVCard* c = card();
    QVBoxLayout* l = c->contentLayout();
    l->addWidget(sectionLabel(QStringLiteral("Scan storage")));

    // One container for all measured values, so updateStorage can hide them together while there
    // is no measurement.
    figures_ = new QWidget(c);
    auto* figures = new QVBoxLayout(figures_);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(10);
    indexStorage_ = new StatRow(QStringLiteral("Index storage"), {});
    indexBar_ = new QProgressBar;
    indexBar_->setTextVisible(false);
    indexBar_->setFixedHeight(6);
    indexBar_->setAccessibleName(QStringLiteral("Scan index storage used"));
    headroom_ = new StatRow(QStringLiteral("Index headroom"), {});
    diskFree_ = new StatRow(QStringLiteral("Working disk free"), {});
    reserveNote_ = text({}, Fonts::qvCaption(), &Theme::muted);
    for (QWidget* w : std::initializer_list<QWidget*>{indexStorage_, indexBar_, headroom_, diskFree_, reserveNote_}) {
        figures->addWidget(w);
    }
    l->addWidget(figures_);

    storageError_ = text({}, Fonts::qvCaption(), &Theme::warn);
    l->addWidget(storageError_);

    QHBoxLayout* refreshRow = row(10);
    refresh_ = new QVSecondaryButton(QStringLiteral("Refresh storage usage"));
    refresh_->setToolTip(QStringLiteral("Remeasure scan index storage and free space. This does not remove files."));
    connect(refresh_, &QPushButton::clicked, settings_, &SettingsState::refreshStorageHealth);
    refreshRow->addWidget(refresh_);
    auto* spinner = new QProgressBar;
    // An empty range from 0 to 0 makes QProgressBar show a moving busy indicator instead of a
    // percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 6);
    spinner->setAccessibleName(QStringLiteral("Refreshing storage usage"));
    spinner_ = spinner;
    refreshRow->addWidget(spinner_);
    refreshRow->addStretch(1);
    l->addLayout(refreshRow);

    refreshedAt_ = text({}, Fonts::qvCaption(), &Theme::muted);
    l->addWidget(refreshedAt_);
    l->addWidget(text(QStringLiteral("Remove unused scan indexes. Saved history, current results and recently used "
                                     "indexes are kept."),
                      Fonts::qvBody(), &Theme::muted));
    QHBoxLayout* removeRow = row(10);
    removeIndexes_ = new QVSecondaryButton(QStringLiteral("Remove unused scan indexes"));
    connect(removeIndexes_, &QPushButton::clicked, settings_, &SettingsState::removeUnusedIndexes);
    removeRow->addWidget(removeIndexes_);
    removeRow->addStretch(1);
    l->addLayout(removeRow);
    waitForScan_ = text(QStringLiteral("Wait for the scan to finish or cancel it before maintenance."),
                        Fonts::qvCaption(), &Theme::ink);
    l->addWidget(waitForScan_);
    maintenanceMessage_ = text({}, Fonts::qvCaption(), &Theme::muted);
    l->addWidget(maintenanceMessage_);

    QHBoxLayout* historyRow = row(10);
    auto* manage = new QVSecondaryButton(QStringLiteral("Manage saved scans…"));
    manageScans_ = manage;
    connect(manage, &QPushButton::clicked, this, [this] {
        if (openScanHistory) {
            // The callback may be called long after the click, when the view could be gone. The
            // guarded pointer then turns it into a no-op instead of a call on a deleted object.
            QPointer<SettingsView> self(this);
            openScanHistory([self] {
                if (self) {
                    self->settings_->refreshStorageHealth();
                }
            });
        }
    });
    historyRow->addWidget(manage);
    historyRow->addStretch(1);
    l->addLayout(historyRow);
    l->addWidget(text(QStringLiteral("See every saved scan, its date and index size. Deleting an old scan also "
                                     "cleans up unused indexes."),
                      Fonts::qvCaption(), &Theme::muted));
    return c;
}

// Figures, error and time are decided separately. An error does not hide figures that the model
// still holds, so both can be visible at once.
void SettingsView::updateStorage()
{
    const auto& health = settings_->storageHealth();
    figures_->setVisible(health.has_value());
    if (health) {
        const qint64 used = health->indexBytes;
        const qint64 budget = health->indexBudgetBytes;
        const QString usedOfBudget = ByteFormat::string(used) + " of " + ByteFormat::string(budget);
        indexStorage_->setValue(usedOfBudget);
        // The bar works in KB so large budgets fit its int range.
        const double total = budget >= 2 ? double(budget) : 1.0;
        const double value = double(std::min(used, budget));
        // The bar has 1000 fixed steps and shows only the ratio: 3 GB used of 4 GB gives 750. Use
        // above the budget was cut to the budget, so 5 GB of 4 GB gives 1000. A budget of zero
        // divides by 1 and gives 0.
        indexBar_->setRange(0, 1000);
        indexBar_->setValue(int(std::clamp(value / total, 0.0, 1.0) * 1000));
        indexBar_->setAccessibleDescription(usedOfBudget);
        // Never negative: with 5 GB used of a 4 GB budget the headroom reads as zero.
        headroom_->setValue(ByteFormat::string(budget - used > 0 ? budget - used : 0));
        // Free space is optional within a valid measurement, so its absence is stated here while
        // the other figures are still shown.
        diskFree_->setValue(health->freeBytes ? ByteFormat::string(*health->freeBytes)
                                              : QStringLiteral("Unavailable"));
        reserveNote_->setText("Quorvane reserves " + ByteFormat::string(health->reserveBytes)
                              + QString::fromUtf8(" of free disk space. Index headroom is a safety limit, not an "
                                                  "estimate of the next scan\u2019s size."));
    }
    storageError_->setText(settings_->storageHealthError().value_or(QString()));
    storageError_->setVisible(settings_->storageHealthError().has_value());
    const bool refreshing = settings_->refreshingStorageHealth();
    refresh_->setText(refreshing ? QStringLiteral("Refreshing storage usage…") : QStringLiteral("Refresh storage usage"));
    spinner_->setVisible(refreshing);
    const auto& at = settings_->storageRefreshedAt();
    // The time is shown only when it belongs to a finished measurement without an error; during a
    // refresh or after a failure it would describe older figures.
    const bool showTime = at && !refreshing && !settings_->storageHealthError();
    refreshedAt_->setVisible(showTime);
    if (showTime) {
        refreshedAt_->setText("Storage usage refreshed at " + DateFormat::timeOfDay(*at)
                              + ". Figures may stay the same when disk usage has not changed.");
    }
}

void SettingsView::updateMaintenance()
{
    const bool maintaining = settings_->maintainingIndexes();
    const bool refreshing = settings_->refreshingStorageHealth();
    // Measuring and removing exclude each other, since a removal changes the very sizes being
    // measured. A scan does not prevent a refresh.
    refresh_->setEnabled(!refreshing && !maintaining);
    removeIndexes_->setText(maintaining ? QStringLiteral("Removing unused indexes…")
                                        : QStringLiteral("Remove unused scan indexes"));
    // Removal has stricter conditions than a refresh: it also waits for a running scan and for the
    // session's storage check. The hint below appears only for the scan.
    removeIndexes_->setEnabled(!maintaining && !refreshing && !state_.session().isScanning() && !state_.session().isCheckingScanStorage());
    waitForScan_->setVisible(state_.session().isScanning());
    maintenanceMessage_->setText(settings_->maintenanceMessage().value_or(QString()));
    maintenanceMessage_->setVisible(settings_->maintenanceMessage().has_value());
}

// ---------------------------------------------------------------- CLI & agents

QWidget* SettingsView::cliCard()
{
    QVCard* c = card();
    QVBoxLayout* l = c->contentLayout();
    l->addWidget(sectionLabel(QStringLiteral("CLI & AI Agents (MCP)")));
    l->addWidget(text(QStringLiteral("Connect Claude Code, Cursor, Codex, or Antigravity to Quorvane's read-only disk "
                                     "analyzer and human-reviewed staging queue. Agents can never delete files "
                                     "directly."),
                      Fonts::qvCaption(), &Theme::muted));
    cliRow_ = new StatRow(QStringLiteral("CLI symlink"), {});
    l->addWidget(cliRow_);
    // The three buttons are wider together than the column: the install
    // button has a row of its own, the two copy buttons share the next.
    QHBoxLayout* install = row(8);
    // Created without a caption; updateCLI sets it, depending on whether the link is installed.
    installCLI_ = new QVSecondaryButton({});
    connect(installCLI_, &QPushButton::clicked, settings_, &SettingsState::installCLI);
    install->addWidget(installCLI_);
    install->addStretch(1);
    l->addLayout(install);
    QHBoxLayout* copies = row(8);
    auto* copyJSON = new QVSecondaryButton(QStringLiteral("Copy MCP JSON"));
    // The model only returns the text, and the view puts it on the clipboard through the
    // replaceable writeClipboard.
    connect(copyJSON, &QPushButton::clicked, this, [this] { writeClipboard(settings_->copyMCPJSON()); });
    auto* copyClaude = new QVSecondaryButton(QStringLiteral("Copy Claude Code Cmd"));
    connect(copyClaude, &QPushButton::clicked, this, [this] { writeClipboard(settings_->copyClaudeCommand()); });
    copies->addWidget(copyJSON);
    copies->addWidget(copyClaude);
    copies->addStretch(1);
    l->addLayout(copies);
    cliMessage_ = text({}, Fonts::qvCaption(), &Theme::muted);
    l->addWidget(cliMessage_);
    return c;
}

void SettingsView::updateCLI()
{
    const bool installed = settings_->cliInstalled();
    // The path is spelled out here and in the button caption, while the model works with
    // defaultLinkPath from the constructor. Keep these in step if the location changes.
    cliRow_->setValue(installed ? QStringLiteral("~/.local/bin/quorvane") : QStringLiteral("Not installed"));
    installCLI_->setText(installed ? QStringLiteral("Reinstall CLI Symlink")
                                   : QStringLiteral("Install CLI to ~/.local/bin"));
    // The two captions differ in length, so the layout is told to ask for the button's size again.
    installCLI_->updateGeometry();
    cliMessage_->setText(settings_->cliStatusMessage().value_or(QString()));
    cliMessage_->setVisible(settings_->cliStatusMessage().has_value());
}

} // namespace qv
