/*
 * Assembles the main window's content once and then keeps it in step with the model. Model signals
 * lead to refresh, which re-reads the state and updates the tab screen, notice, indicator, sheets
 * and error alert, so it can be called at any time and in any state. Sheets run through presenters
 * that ask a condition, build a dialog and clear the condition on closing; buttons in the dialogs
 * change the model rather than the widgets. Steps that must wait for the storage sheet to be gone
 * are parked in afterStorageDismissal_ and run by its presenter.
 */
#include "ui/shell/RootView.hpp"

#include "ui/theme/Alert.hpp"
#include "core/state/AppState.hpp"
#include "core/state/FileActions.hpp"
#include "core/state/ScanSession.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/shell/FullDiskAccessSheet.hpp"
#include "ui/shell/ScanStorageDialog.hpp"
#include "ui/shell/SheetPresenter.hpp"
#include "ui/shell/ShellScreens.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/QVSplitView.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {
namespace {

constexpr int kSidebarMin = 200;
constexpr int kSidebarIdeal = 220;
constexpr int kSidebarMax = 280;

// The sidebar's width in a window that wide: the ideal up to a 1024-point
// window, growing to the most at 1280 and wider. The platform's fonts set
// its titles and notes wider than the ideal width holds on one line; where
// the window has room, they get it.
int sidebarWidthFor(int windowWidth)
{
    // The product is formed before the division, so integer rounding stays below one pixel. A
    // 1152-point window gives 220 + 128 × 60 / 256 = 250; at 800 the sum drops below 220 and the
    // clamp brings it back.
    return std::clamp(kSidebarIdeal + (windowWidth - 1024) * (kSidebarMax - kSidebarIdeal) / (1280 - 1024),
                      kSidebarIdeal, kSidebarMax);
}

// The 1-point rule under the top bar, in the window's own line colour.
class Hairline : public QWidget {
public:
    // Keeps the root rather than a colour, so each paint reads the current scene theme; applyTheme
    // only has to ask for a repaint.
    explicit Hairline(RootView* root) : QWidget(root), root_(root)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Paper goes down first so that a line colour with transparency blends with the page and
        // not with whatever lies beneath.
        painter.fillRect(rect(), root_->sceneTheme().paper);
        painter.fillRect(rect(), root_->sceneTheme().line);
    }

private:
    RootView* root_;
};

// "Checking scan storage…" floating at the bottom centre.
class CheckingIndicator : public QWidget {
public:
    explicit CheckingIndicator(QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->addWidget(new BusyIndicator(14, this));
        auto* label = new QLabel(QStringLiteral("Checking scan storage…"), this);
        row->addWidget(label);
        // The indicator floats over the tab's content, so clicks pass through to what is under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter painter(this);
        // A translucent surface standing in for the platform's material.
        Drawing::fillAndOutline(painter, QRectF(rect()), 10, Drawing::withOpacity(theme.card, 0.92), theme.line);
    }
};

// Covers the window's content while a sheet is up: the page's colour, mostly
// opaque, so the page reads as set aside rather than live behind the sheet.
class SheetVeil : public QWidget {
public:
    explicit SheetVeil(RootView* root) : QWidget(root), root_(root) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Drawing::withOpacity(root_->sceneTheme().paper, 0.82));
    }

private:
    RootView* root_;
};

} // namespace

// Order matters here: applyTheme and refresh come last because they use the notice, hairline,
// veil, indicator and presenters without checking that they exist.
RootView::RootView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), sceneTheme_(Themes::paper()), column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    // The top bar is optional; without one the notice becomes the first row.
    if (QWidget* topBar = ShellScreens::makeTopBar(state_, this)) {
        column_->addWidget(topBar);
    }
    // Wrapped, a path in it broken anywhere: a message never widens the window.
    auto* notice = new ElidingLabel(QString(), Fonts::system(10), {}, Qt::ElideMiddle, this);
    notice->setMaximumLines(6);
    notice_ = notice;
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setContentsMargins(6, 6, 6, 6);
    notice_->hide();
    column_->addWidget(notice_);
    hairline_ = new Hairline(this);
    column_->addWidget(hairline_);

    split_ = new QVSplitView(this);
    // Made without a parent because the split view takes it as a pane. An empty widget stands in
    // when there is no sidebar, so the size lists below still describe two panes.
    QWidget* sidebar = ShellScreens::makeSidebar(state_, nullptr);
    if (!sidebar) {
        sidebar = new QWidget;
    }
    // Never narrower than the sidebar's rows need for their whole titles.
    sidebar->setMinimumWidth(std::max(kSidebarMin, sidebar->minimumSizeHint().width()));
    sidebar->setMaximumWidth(kSidebarMax);
    split_->addPane(sidebar, 0);
    tabHost_ = new QWidget;
    tabHost_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tabLayout_ = new QVBoxLayout(tabHost_);
    tabLayout_->setContentsMargins(0, 0, 0, 0);
    split_->addPane(tabHost_, 1);
    if (QSplitter* splitter = split_->splitter()) {
        // Starting sizes only: until the divider is dragged, resizeEvent replaces them with widths
        // worked out from the window.
        splitter->setSizes({kSidebarIdeal, 10000});
        // Once the user drags the divider, the sidebar keeps the width chosen.
        connect(splitter, &QSplitter::splitterMoved, this, [this] { sidebarWidthChosen_ = true; });
    }
    column_->addWidget(split_, 1);

    // The Review Queue bar shortens the content instead of covering it, and
    // runs the whole width of the window: its figures at the leading edge,
    // its button at the trailing one.
    cleanupBarHost_ = new QWidget(this);
    cleanupBarLayout_ = new QVBoxLayout(cleanupBarHost_);
    cleanupBarLayout_->setContentsMargins(0, 0, 0, 0);
    cleanupBarLayout_->setSpacing(0);
    cleanupBarHost_->hide();
    if (QWidget* bar = ShellScreens::makeCleanupBar(state_, cleanupBarHost_)) {
        cleanupBarLayout_->addWidget(bar);
    }
    column_->addWidget(cleanupBarHost_);

    // The indicator and the veil are left out of the column layout because they lie over the
    // content. resizeEvent therefore has to place them by hand.
    checking_ = new CheckingIndicator(this);
    checking_->hide();
    veil_ = new SheetVeil(this);
    veil_->hide();

    // Sheets, in the order the root attaches them. Those without a screen
    // yet close at once and set their flag back.
    using Sheet = ShellScreens::Sheet;
    // The presenter keeps these callbacks long after the constructor returns, so kind, flag and
    // sceneTheme are captured by value. With sceneTheme set, the dialog gets the window's
    // unadjusted theme as it is built.
    auto flagSheet = [this](Sheet kind, ShellSheet flag, bool sceneTheme) {
        auto presenter = std::make_unique<SheetPresenter>(
            this, [this, flag] { return state_.shell().isShown(flag); },
            [this, kind, sceneTheme](QWidget* parent) -> QDialog* {
                QDialog* sheet = ShellScreens::makeSheet(kind, state_, parent);
                if (sheet && sceneTheme) {
                    ThemeEnvironment::setTheme(sheet, sceneTheme_);
                }
                return sheet;
            },
            [this, flag] { state_.closeSheet(flag); });
        sheets_.push_back(std::move(presenter));
    };
    flagSheet(Sheet::snapshotInventory, ShellSheet::snapshotInventory, false);
    flagSheet(Sheet::scanExport, ShellSheet::scanExport, false);
    flagSheet(Sheet::archive, ShellSheet::archive, false);
    flagSheet(Sheet::storageExplanation, ShellSheet::storageExplanation, true);
    flagSheet(Sheet::recommendationManager, ShellSheet::recommendationManager, true);
    flagSheet(Sheet::simulatorStorage, ShellSheet::simulatorStorage, true);

    auto fullDiskAccess = std::make_unique<SheetPresenter>(
        this, [this] { return state_.shell().needsFullDiskAccess(); },
        [this](QWidget* parent) { return makeFullDiskAccessSheet(parent); },
        [this] { state_.dismissFullDiskAccess(); });
    // The raw pointer is taken before ownership moves into sheets_. It stays valid for the root's
    // life: the vector may move its unique_ptrs as it grows, but not the presenters they own, and
    // none is removed.
    fullDiskAccessPresenter_ = fullDiskAccess.get();
    sheets_.push_back(std::move(fullDiskAccess));

    // The condition here is a member of the root, not a model flag, so no model signal announces a
    // change. Whoever sets showScanHistory_ must call the presenter's sync, as the storage
    // dialog's handler does.
    auto scanHistory = std::make_unique<SheetPresenter>(
        this, [this] { return showScanHistory_; },
        [this](QWidget* parent) -> QDialog* {
            QDialog* sheet = ShellScreens::makeSheet(Sheet::scanHistory, state_, parent);
            if (sheet) {
                ThemeEnvironment::setTheme(sheet, sceneTheme_);
                sheet->setPalette(sceneTheme_.palette());
            }
            return sheet;
        },
        [this] { showScanHistory_ = false; });
    scanHistoryPresenter_ = scanHistory.get();
    sheets_.push_back(std::move(scanHistory));

    // One dialog serves both the storage error and the preflight message: either one opens it, and
    // it is wanted until both are clear.
    auto storage = std::make_unique<SheetPresenter>(
        this, [this] { return state_.session().scanStorageError().has_value() || state_.session().scanPreflightMessage().has_value(); },
        [this](QWidget* parent) { return makeStorageDialog(parent); },
        [this] {
            // Ended from outside or by a button: every way out leaves the
            // fields clear.
            state_.dismissStorageMessages();
        },
        [this] {
            // The action is moved to a local and the member emptied before it runs. It may start a
            // scan that raises a new storage message and parks another action, which must not be
            // overwritten or run twice.
            std::function<void()> action = std::move(afterStorageDismissal_);
            afterStorageDismissal_ = nullptr;
            if (action) {
                action();
            }
        });
    storagePresenter_ = storage.get();
    sheets_.push_back(std::move(storage));

    // The tab, the sheets and the scan's notices; nothing else is shown here.
    connect(&state_.shell(), &ShellState::changed, this, &RootView::refresh);
    // The braced list deduces one type, so a signal added here must have the same signature as the
    // others.
    for (auto signal : {&ScanSession::isCheckingScanStorageChanged, &ScanSession::scanStorageErrorChanged,
                        &ScanSession::scanPreflightMessageChanged, &ScanSession::scanErrorChanged}) {
        connect(&state_.session(), signal, this, &RootView::refresh);
    }
    connect(&state_.scanStore(), &ScanStore::lastErrorChanged, this, &RootView::refreshNotice);
    applyTheme();
    refresh();
}

RootView::~RootView()
{
    disconnect(&state_, nullptr, this, nullptr);
    // The alert is created on window(), so it can outlast the root. Its finished handler uses root
    // members, and Qt would drop the connection only in the base destructor, after those members
    // are gone.
    if (scanFailedAlert_) {
        scanFailedAlert_->disconnect(this);
    }
    // The same goes for open dialogs: cutting them off from their presenters keeps a late close
    // from calling into objects already being destroyed.
    for (auto& sheet : sheets_) {
        if (QDialog* d = sheet->sheet()) {
            d->disconnect(sheet.get());
        }
    }
}

void RootView::setSceneTheme(const Theme& theme)
{
    sceneTheme_ = theme;
    applyTheme();
}

void RootView::setAccessibility(bool increasedContrast, bool reduceTransparency)
{
    increasedContrast_ = increasedContrast;
    reduceTransparency_ = reduceTransparency;
    applyTheme();
}

// Derived on each call from the untouched scene theme, so switching an accessibility setting off
// restores the original colours.
Theme RootView::contentTheme() const { return sceneTheme_.accessible(increasedContrast_, reduceTransparency_); }

void RootView::applyTheme()
{
    const Theme content = contentTheme();
    // Accent tint and default text colour for everything inside.
    setPalette(content.palette());
    ThemeEnvironment::setTheme(this, content);
    // The notice is given its warning colour again here, since setting the root's palette above
    // can reach its children.
    QPalette noticePalette = notice_->palette();
    noticePalette.setColor(QPalette::WindowText, sceneTheme_.warn);
    notice_->setPalette(noticePalette);
    for (auto& sheet : sheets_) {
        // Dialogs already open follow a theme change. The storage dialog is skipped, in line with
        // makeStorageDialog, which sets no theme on it.
        if (QDialog* d = sheet->sheet(); d && sheet.get() != storagePresenter_) {
            ThemeEnvironment::setTheme(d, sceneTheme_);
        }
    }
    update();
    hairline_->update();
}

// Sheets are synced before the storage dialog is looked up, so one that has just opened is found.
// A dialog that was already open gets the current error and message, because its presenter builds
// it once per opening.
void RootView::refresh()
{
    showTab();
    refreshNotice();
    refreshCheckingIndicator();
    for (auto& sheet : sheets_) {
        sheet->sync();
    }
    if (QDialog* d = storageDialog()) {
        static_cast<ScanStorageDialog*>(d)->setSituation(state_.session().scanStorageError(), state_.session().scanPreflightMessage());
    }
    refreshScanFailedAlert();
}

void RootView::showTab()
{
    const int tab = static_cast<int>(state_.shell().tab());
    // tabScreen_ is a QPointer, so a screen deleted elsewhere reads as null and is built again
    // even though the tab number has not changed.
    if (tab == shownTab_ && tabScreen_) {
        return;
    }
    shownTab_ = tab;
    if (tabScreen_) {
        // The old screen may hold the very control whose click changed the tab, so it is deleted
        // later from the event loop. Hiding it first takes it out of the layout's space until
        // then.
        tabScreen_->hide();
        tabScreen_->deleteLater();
    }
    tabScreen_ = ShellScreens::makeTabScreen(state_.shell().tab(), state_, tabHost_);
    tabLayout_->addWidget(tabScreen_);
    tabScreen_->show();
}

void RootView::refreshNotice()
{
    const auto& message = state_.scanStore().lastError();
    notice_->setText(message.value_or(QString()));
    notice_->setVisible(message.has_value());
}

// isHidden asks whether the notice itself was hidden, not whether it is on screen, so the answer
// is right even before the window is shown.
QString RootView::noticeText() const { return notice_->isHidden() ? QString() : notice_->text(); }

void RootView::refreshCheckingIndicator()
{
    checking_->setVisible(state_.session().isCheckingScanStorage());
    if (checking_->isVisible()) {
        placeCheckingIndicator();
        checking_->raise();
    }
}

bool RootView::isCheckingIndicatorShown() const { return !checking_->isHidden(); }

// No layout sizes the indicator, so it is fitted to its contents first. In a 1000 by 700 root, an
// indicator of 200 by 40 lands at x = 400 and y = 644.
void RootView::placeCheckingIndicator()
{
    checking_->adjustSize();
    const int margin = 16;
    checking_->move((width() - checking_->width()) / 2, height() - checking_->height() - margin);
}

void RootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Follows the window until the user drags the divider. setSizes does not emit splitterMoved,
    // so these calls are not mistaken for a drag. At 1152 points the panes get 250 and 902.
    if (QSplitter* splitter = split_->splitter(); splitter && !sidebarWidthChosen_) {
        const int sidebar = sidebarWidthFor(width());
        splitter->setSizes({sidebar, std::max(0, width() - sidebar)});
    }
    placeCheckingIndicator();
    veil_->setGeometry(rect());
}

// The veil is sized before it is shown and raised above its siblings, since widgets created after
// it, such as a new tab screen, would otherwise lie on top.
void RootView::setCoveredBySheet(bool covered)
{
    veil_->setGeometry(rect());
    veil_->setVisible(covered);
    if (covered) {
        veil_->raise();
    }
}

void RootView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), sceneTheme_.paper);
}

// Brings the alert in line with the scan error: no error closes it, the same texts leave it alone,
// and different texts replace it. The comparison matters because refresh runs for unrelated
// changes too and would otherwise reopen the alert each time.
void RootView::refreshScanFailedAlert()
{
    const auto& message = state_.session().scanError();
    if (!message) {
        if (scanFailedAlert_) {
            scanFailedAlert_->done(QMessageBox::Cancel);
        }
        return;
    }
    const auto [title, text] = ScanSession::errorAlertTexts(*message);
    const Alert::Texts texts{title, {}, text};
    if (scanFailedAlert_ && Alert::shows(scanFailedAlert_, texts)) {
        return;
    }
    if (scanFailedAlert_) {
        // A new message gets an alert laid out for it; this one goes without
        // clearing the message.
        scanFailedAlert_->disconnect(this);
        scanFailedAlert_->close();
    }
    QMessageBox* alert = Alert::create(texts, window());
    alert->setObjectName(QStringLiteral("scanFailedAlert"));
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    scanFailedAlert_ = alert;
    // Closing it in any way clears the message.
    connect(alert, &QMessageBox::finished, this, [this] {
        // The pointer is cleared before the model is told, so a refresh set off by the dismissal
        // finds no alert left to close.
        scanFailedAlert_ = nullptr;
        state_.dismissScanError();
    });
    alert->open();
}

// The cast holds because this presenter's factory, makeStorageDialog, builds nothing else. The
// result is null while no dialog is up.
ScanStorageDialog* RootView::storageDialog() const
{
    return storagePresenter_ ? static_cast<ScanStorageDialog*>(storagePresenter_->sheet()) : nullptr;
}

FullDiskAccessSheet* RootView::fullDiskAccessSheet() const
{
    return fullDiskAccessPresenter_ ? static_cast<FullDiskAccessSheet*>(fullDiskAccessPresenter_->sheet()) : nullptr;
}

// The action is stored before the messages are cleared, because clearing them can close the sheet
// at once and run the action within that call. Doing it the other way round would leave the action
// waiting for the next dismissal.
void RootView::dismissStorageSheet(std::function<void()> then)
{
    afterStorageDismissal_ = std::move(then);
    state_.dismissStorageMessages();
}

// Choices that open something else or start a scan go through dismissStorageSheet, so this dialog
// is gone before the next one can appear. The scan without an index and the cancel have no step to
// defer and call the model directly.
QDialog* RootView::makeStorageDialog(QWidget* parent)
{
    auto* dialog = new ScanStorageDialog(parent);
    dialog->setSituation(state_.session().scanStorageError(), state_.session().scanPreflightMessage());
    connect(dialog, &ScanStorageDialog::manageSavedScans, this, [this] {
        dismissStorageSheet([this] {
            showScanHistory_ = true;
            scanHistoryPresenter_->sync();
        });
    });
    connect(dialog, &ScanStorageDialog::chooseSmallerFolder, this,
            [this] { dismissStorageSheet([this] { state_.chooseFolder(); }); });
    connect(dialog, &ScanStorageDialog::scanWithoutIndex, this, [this] { state_.startSummaryScan(); });
    connect(dialog, &ScanStorageDialog::cancelled, this, [this] { state_.dismissStorageCheck(); });
    connect(dialog, &ScanStorageDialog::continueScan, this, [this] {
        // The path is read and copied before the dismissal, as the pending path may not survive
        // it. Without a pending path the click does nothing and the dialog stays up.
        const std::optional<QString> folder = state_.session().pendingScanPath();
        if (!folder) {
            return;
        }
        dismissStorageSheet([this, path = *folder] { state_.startScan(path, {.acceptStorageWarning = true}); });
    });
    connect(dialog, &ScanStorageDialog::checkAgain, this,
            [this] { dismissStorageSheet([this] { state_.retryStorageScan(); }); });
    return dialog;
}

QDialog* RootView::makeFullDiskAccessSheet(QWidget* parent)
{
    auto* sheet = new FullDiskAccessSheet(parent);
    ThemeEnvironment::setTheme(sheet, sceneTheme_);
    sheet->setPalette(sceneTheme_.palette());
    // The request is withdrawn before the scan of the root folder starts, so the sheet's condition
    // no longer holds when the scan's own changes arrive.
    connect(sheet, &FullDiskAccessSheet::scanWithoutAccess, this, [this] {
        state_.dismissFullDiskAccess();
        state_.startScan(QStringLiteral("/"));
    });
    // The signal goes out first, whatever follows. When the settings request returns false, a note
    // is opened on the sheet itself.
    connect(sheet, &FullDiskAccessSheet::openSettingsRequested, this, [this, sheet] {
        emit fullDiskAccessSettingsRequested();
        if (FileActions::requestFullDiskAccess()) {
            return;
        }
        // No such setting to open here; say so instead of opening nothing.
        QMessageBox* note = Alert::create(
            {QStringLiteral("Full Disk Access"),
             QStringLiteral("This system has no Full Disk Access setting to open. Quorvane reads everything your user "
                            "account can read; a scan skips what it cannot read."),
             {}, QMessageBox::Information},
            sheet);
        note->setObjectName(QStringLiteral("fullDiskAccessNote"));
        note->addButton(QMessageBox::Ok);
        note->setAttribute(Qt::WA_DeleteOnClose);
        note->open();
    });
    return sheet;
}

} // namespace qv
