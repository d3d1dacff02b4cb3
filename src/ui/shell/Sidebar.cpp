/*
 * Draws the main window's left column and turns its clicks into calls on the application state.
 * The rows hold no state of their own: a click changes a model, the model's signal schedules a
 * rebuild, and rebuild() makes the whole column again from the current values. Around that swap it
 * carries over the scroll position, the keyboard focus and the Tab order, so the user sees one
 * steady column. The review guide is a separate popover that follows the opportunity under review
 * in the model. While the sidebar is visible, a timer keeps the storage figures fresh.
 */
#include "ui/shell/Sidebar.hpp"

#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/scan/FileCategory.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/Divider.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/shell/QuorvaneMark.hpp"
#include "ui/shell/ReviewGuidePopover.hpp"
#include "ui/shell/SidebarParts.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/SlimScrollBarStyle.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/DonutMeter.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/SnapScroll.hpp"
#include "ui/theme/StackedBar.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

const QColor kRingColor(169, 143, 60);

// There is no default case, so the compiler can warn when a new tab is left out; a value outside
// the list gives an empty title.
QString tabTitle(AppTab tab)
{
    switch (tab) {
    case AppTab::home: return QStringLiteral("Home");
    case AppTab::scan: return QStringLiteral("Inspect");
    case AppTab::snapshots: return QStringLiteral("Saved Comparisons");
    case AppTab::developer: return QStringLiteral("Developer Storage");
    case AppTab::search: return QStringLiteral("Search");
    case AppTab::duplicates: return QStringLiteral("Duplicates");
    case AppTab::apps: return QStringLiteral("Applications");
    case AppTab::monitor: return QStringLiteral("Monitor");
    }
    return {};
}

// Names the symbol drawn beside each tab's title. A new tab needs an entry both here and in
// tabTitle().
QString tabSymbol(AppTab tab)
{
    switch (tab) {
    case AppTab::home: return QStringLiteral("house");
    case AppTab::scan: return QStringLiteral("square.grid.2x2");
    case AppTab::snapshots: return QStringLiteral("clock.arrow.2.circlepath");
    case AppTab::developer: return QStringLiteral("hammer");
    case AppTab::search: return QStringLiteral("magnifyingglass");
    case AppTab::duplicates: return QStringLiteral("doc.on.doc");
    case AppTab::apps: return QStringLiteral("app.badge");
    case AppTab::monitor: return QStringLiteral("waveform.path.ecg");
    }
    return {};
}

} // namespace

Sidebar::Sidebar(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), rebuildLater_(this, [this] { rebuild(); })
{
    // This host and its layout stay for the sidebar's whole life. rebuild() swaps only the column
    // inside them, and relies on the host having a layout.
    auto* host = new QWidget;
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new SnapScroll(Qt::Vertical, host, this);
    // Owned by the sidebar, created after the scroll area, so it outlives
    // the scroll bar that uses it.
    slimStyle_ = new SlimScrollBarStyle;
    // QWidget::setStyle() does not take ownership, so the sidebar has to be the style's owner.
    slimStyle_->setParent(this);
    attachSlimScrollBar();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);

    // Only the interval is set here; showEvent() starts the timer and hideEvent() stops it.
    capacityTimer_.setInterval(kCapacityRefreshMs);
    connect(&capacityTimer_, &QTimer::timeout, this, [this] { state_.refreshStorageCapacity(); });

    // What the column shows: the tab, the scan and its folder, the storage
    // volume, the review candidates and the file types (progress is not).
    connect(&state_.shell(), &ShellState::tabChanged, this, &Sidebar::scheduleRebuild);
    // The three signals share one signature, which is what lets them stand in one list.
    for (auto signal : {&ScanSession::scanChanged, &ScanSession::isScanningChanged,
                        &ScanSession::viewingSavedScanFromChanged}) {
        connect(&state_.session(), signal, this, &Sidebar::scheduleRebuild);
    }
    // The capacity is re-read on a timer: rebuilt only when a figure moved.
    connect(&state_.session(), &ScanSession::storageVolumeChanged, this, [this] {
        // builtVolume_ is what the present column was built from, so a timer reading with equal
        // figures costs no rebuild.
        if (state_.session().storageVolume() != builtVolume_) {
            scheduleRebuild();
        }
    });
    connect(&state_.navigation(), &NavigationState::focusChanged, this, &Sidebar::scheduleRebuild);
    connect(&state_.analyses(), &ScanAnalyses::visibleQuickWinsChanged, this, &Sidebar::scheduleRebuild);
    connect(&state_.analyses(), &ScanAnalyses::fileTypesChanged, this, &Sidebar::scheduleRebuild);
    // Opens, replaces or closes the guide directly; the column itself does not depend on the
    // opportunity under review.
    connect(&state_.analyses(), &ScanAnalyses::reviewingOpportunityChanged, this, &Sidebar::syncReviewGuide);
    connect(&state_.recents(), &RecentScansStore::changed, this, &Sidebar::scheduleRebuild);
    connect(&state_.scanStore(), &ScanStore::changed, this, &Sidebar::scheduleRebuild);
    // The first column is built before the owner has set a queue or callbacks, so the sections
    // must cope with their absence.
    rebuild();
}

// The guide is a child and would be deleted anyway, but only by the base class, after the
// sidebar's own members are gone. Deleting it here lets it go while they still exist.
Sidebar::~Sidebar()
{
    if (guide_) {
        delete guide_.data();
    }
}

// Run by the constructor and again by each rebuild, so it checks first and leaves a bar that
// already has the style untouched.
void Sidebar::attachSlimScrollBar()
{
    if (QScrollArea* area = scroll_->scrollArea()) {
        if (area->verticalScrollBar()->style() != slimStyle_) {
            area->verticalScrollBar()->setStyle(slimStyle_);
        }
    }
}

// Passing null detaches the present queue. The old queue is disconnected first, or its changes
// would go on rebuilding the column. The rebuild is immediate, which also picks up callbacks set
// just before this call.
void Sidebar::setCleanupQueue(CleanupQueue* queue)
{
    if (cleanup_) {
        disconnect(cleanup_, nullptr, this, nullptr);
    }
    cleanup_ = queue;
    if (cleanup_) {
        connect(cleanup_, &CleanupQueue::itemsChanged, this, &Sidebar::scheduleRebuild);
    }
    rebuild();
}

qint64 Sidebar::usedBytes(const VolumeInfo& volume) { return volume.used(); }

// A volume with no capacity gives 0 and so avoids dividing by zero. For example, 250 used of 1000
// gives 0.25.
double Sidebar::usedFraction(const VolumeInfo& volume)
{
    return volume.capacity > 0 ? double(usedBytes(volume)) / double(volume.capacity) : 0.0;
}

QString Sidebar::itemCountText(qint64 count)
{
    return CountFormat::counted(count, QStringLiteral("item"), QStringLiteral("items"));
}

// Without a lookup callback each folder counts as having no saved scan, so its row offers a
// rescan.
std::optional<PersistedScan> Sidebar::savedScan(const QString& path) const
{
    return savedScanLookup ? savedScanLookup(path) : std::nullopt;
}

// The way in for model signals. The constructor and setCleanupQueue() call rebuild() directly
// because they need the column at once.
void Sidebar::scheduleRebuild()
{
    rebuildLater_.request();
}

// Gives the narrowest width at which nothing in the column is cut. A scan button that wants 180
// needs 180 + 16 + 16 = 212 with the column's margins, and kExtent is added for the scroll bar.
// The result is never below the base hint.
QSize Sidebar::minimumSizeHint() const
{
    QSize hint = QWidget::minimumSizeHint();
    int column = 0;
    if (content_) {
        column = content_->minimumSizeHint().width();
        // The scan buttons keep their titles on one line.
        const QMargins margins = content_->layout() ? content_->layout()->contentsMargins() : QMargins();
        // Finds the buttons by the object name that scanButtons() gives them. A button under
        // another name would not count towards the width.
        for (const QVButton* button : content_->findChildren<QVButton*>(QStringLiteral("scanButton"))) {
            column = std::max(column, button->sizeHint().width() + margins.left() + margins.right());
        }
    }
    // Beside the scroll bar, shown while the column is taller than its room.
    hint.setWidth(std::max(hint.width(), column + SlimScrollBarStyle::kExtent));
    return hint;
}

// Builds the new column while the old one still exists, moves the focus across, and only then
// drops the old one. The order matters: tabStops() and the section functions work on whatever
// content_ points to, so the old rows are collected before content_ changes and the sections are
// made after.
void Sidebar::rebuild()
{
    // Recorded with the build so that later volume signals are compared with what the column
    // shows.
    builtVolume_ = state_.session().storageVolume();
    attachSlimScrollBar();
    QWidget* host = scroll_->content();
    QScrollArea* area = scroll_->scrollArea();
    // Read before the swap, because the new column's height may change the scroll bar's range.
    const int scrolled = area ? area->verticalScrollBar()->value() : 0;
    // The row that has the keyboard focus, found again in the new column.
    QWidget* old = content_;
    const std::vector<QWidget*> oldStops = old ? tabStops() : std::vector<QWidget*>{};
    QWidget* focused = QApplication::focusWidget();
    // Points at the end when the focus is elsewhere or nowhere, and then the focus is left alone
    // below.
    const auto focusedAt = std::find(oldStops.begin(), oldStops.end(), focused);

    QVBoxLayout* box = nullptr;
    // From here content_ is the new column, and the section functions use it as the parent of what
    // they make.
    content_ = SidebarParts::column(host, 18, &box);
    box->setContentsMargins(16, 16, 16, 16);
    box->addWidget(header());
    box->addWidget(navigationBlock());
    box->addWidget(toolsBlock());
    box->addWidget(new Divider(Qt::Horizontal, content_));
    box->addWidget(scanButtons());
    // The optional sections are left out when they have nothing to show, so no heading stands
    // alone. The checks for the scan and the file types also guard their section functions.
    if (!state_.recents().items().isEmpty()) {
        box->addWidget(recentsSection());
    }
    box->addWidget(storageSection());
    if (state_.session().scan()) {
        box->addWidget(currentViewSection());
    }
    const std::vector<QuickWin> wins = reviewCandidates ? reviewCandidates() : std::vector<QuickWin>{};
    if (!wins.empty()) {
        box->addWidget(quickWinsSection(wins));
    }
    if (state_.analyses().fileTypes() && !state_.analyses().fileTypes()->visible().empty()) {
        box->addWidget(fileTypesSection());
    }
    // Takes up the spare height, so a short column stays at the top.
    box->addStretch(1);
    host->layout()->addWidget(content_);
    // Shown explicitly, as a row has to be visible before it can take the focus below.
    content_->show();
    orderTabStops();
    // The focus moves to the same row of the new column before the old one
    // is hidden: hiding a focused row would send the focus on to the screen.
    if (focusedAt != oldStops.end()) {
        // No matching row means no usable row is left; the focus then goes wherever Qt sends it
        // when the old column is hidden.
        if (QWidget* same = sameStop(*focusedAt, int(focusedAt - oldStops.begin()))) {
            same->setFocus(Qt::OtherFocusReason);
        }
    }
    if (old) {
        old->hide();
        // Deleted later and not at once, so that an old row still handling an event can finish.
        old->deleteLater();
    }
    // Lay the new column out now: left to later passes, the scroll area
    // would first squeeze it into the old column's height for a frame.
    content_->layout()->activate();
    host->layout()->activate();
    if (area) {
        // Sent directly instead of posted, so the scroll area has the new height before the
        // position is restored. The scroll bar limits the value to its range: a position of 300
        // becomes 220 if the new column scrolls only that far.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(area, &request);
        area->verticalScrollBar()->setValue(scrolled);
    }
}

// Lists the rows that Tab can reach, hidden and disabled ones included; sameStop() and
// eventFilter() skip those they cannot use. It reads the column content_ points to, so the result
// changes in the middle of rebuild().
std::vector<QWidget*> Sidebar::tabStops() const
{
    std::vector<QWidget*> stops;
    if (!content_) {
        return stops;
    }
    // Made top to bottom, so in the order the column draws them.
    for (QWidget* w : content_->findChildren<QWidget*>()) {
        // A bit test, since policies such as Qt::StrongFocus contain Qt::TabFocus among other
        // flags.
        if (w->focusPolicy() & Qt::TabFocus) {
            stops.push_back(w);
        }
    }
    return stops;
}

namespace {

// What tells a row from the others: its name, title and spoken name.
QString stopIdentity(const QWidget* w)
{
    // The object name alone is not enough: the three scan buttons share one. The line breaks keep
    // the parts from running together.
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return w->objectName() + QLatin1Char('\n') + (button ? button->text() : QString()) + QLatin1Char('\n') +
           w->accessibleName();
}

} // namespace

// Looks first for an enabled row with the same identity. Failing that, it starts at the old
// position and goes up to the nearest enabled row. With an old index of 6 and only 5 rows left, it
// starts at 4 and then tries 3, 2 and so on. Returns null when no row is enabled.
QWidget* Sidebar::sameStop(const QWidget* old, int index) const
{
    const std::vector<QWidget*> stops = tabStops();
    const QString identity = stopIdentity(old);
    for (QWidget* w : stops) {
        // The Review Queue row has its count in its spoken name, so going from 2 to 3 staged items
        // changes its identity, and the fallback by position finds it.
        if (stopIdentity(w) == identity && w->isEnabled()) {
            return w;
        }
    }
    // Gone (a recent folder removed, a count changed): the row now where it was.
    for (int i = std::min(index, int(stops.size()) - 1); i >= 0; --i) {
        if (stops[size_t(i)]->isEnabled()) {
            return stops[size_t(i)];
        }
    }
    return nullptr;
}

// Must run once content_ is the new column, since it both orders that column's rows and installs
// the key filter on them.
void Sidebar::orderTabStops()
{
    // New rows join the end of the window's Tab order, after the screen
    // beside the column: put them back where the column stands, after the
    // last stop before it (the top bar's), top to bottom.
    QWidget* previous = nullptr;
    // Walks backwards from the sidebar and skips its own rows, among them those of the old column,
    // which is still a child. The focus chain is a ring, so coming back to the sidebar means there
    // is no other stop.
    for (QWidget* w = previousInFocusChain(); w && w != this; w = w->previousInFocusChain()) {
        if (!isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
            previous = w;
            break;
        }
    }
    for (QWidget* w : tabStops()) {
        if (previous) {
            // Each call places one row right after the stop before it. With P outside and rows A
            // and B, the calls are P then A, and A then B. Without an outside stop the first row
            // simply begins the sequence.
            QWidget::setTabOrder(previous, w);
        }
        previous = w;
        // The rows are new after each rebuild, so the filter has to be installed again each time.
        w->installEventFilter(this);
    }
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event)
{
    // Down and Up move between the column's rows, as in a list, and bring
    // the row they reach into view.
    if (event->type() != QEvent::KeyPress || !content_ || !content_->isAncestorOf(qobject_cast<QWidget*>(watched))) {
        // Rows of a replaced column may still wait for deletion with the filter on; they are no
        // longer inside content_, so their events pass through untouched.
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is ignored so that arrow keys reported with it work too. With Shift, Ctrl or
    // Alt held, the key goes on to the row.
    if ((key->key() != Qt::Key_Down && key->key() != Qt::Key_Up) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return QWidget::eventFilter(watched, event);
    }
    const std::vector<QWidget*> stops = tabStops();
    const auto at = std::find(stops.begin(), stops.end(), watched);
    if (at == stops.end()) {
        return QWidget::eventFilter(watched, event);
    }
    const int step = key->key() == Qt::Key_Down ? 1 : -1;
    // Steps over hidden and disabled rows and does not wrap round. From row 1, Down with row 2
    // disabled lands on row 3; from the last row nothing moves.
    for (int i = int(at - stops.begin()) + step; i >= 0 && i < int(stops.size()); i += step) {
        QWidget* next = stops[size_t(i)];
        if (next->isVisible() && next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            if (QScrollArea* area = scroll_->scrollArea()) {
                // Leaves 16 pixels above or below the row, so it does not sit tight against the
                // edge.
                area->ensureWidgetVisible(next, 0, 16);
            }
            break;
        }
    }
    // The key is used up even when the focus could not move, so at either end of the column it
    // does nothing else.
    return true;
}

QWidget* Sidebar::header()
{
    auto* row = new QWidget(content_);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(4, 3, 4, 3);
    box->setSpacing(10);
    auto* mark = new QuorvaneMark(row);
    mark->setFixedSize(36, 36);
    box->addWidget(mark);
    box->addWidget(new ThemedLabel(QStringLiteral("Quorvane"), Fonts::system(18, QFont::DemiBold), &Theme::ink, row));
    box->addStretch(1);
    // The mark and the name are decoration: mouse events pass through the whole header, children
    // included, to what lies behind it.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

// The click only asks the state to change the tab. The selection is fixed when the row is built
// and moves because tabChanged schedules a rebuild.
QWidget* Sidebar::navigationRow(AppTab tab, QWidget* parent)
{
    auto* row = new SidebarParts::SidebarRow(tabSymbol(tab), tabTitle(tab), &Theme::muted, parent);
    // The object name comes from the tab's raw value and not its title, so rewording a title
    // leaves the name alone.
    row->setObjectName(QStringLiteral("nav.") + AppTabs::rawValue(tab));
    row->setSelected(state_.shell().tab() == tab);
    connect(row, &QAbstractButton::clicked, this, [this, tab] { state_.setTab(tab); });
    return row;
}

QWidget* Sidebar::navigationBlock()
{
    QVBoxLayout* box = nullptr;
    QWidget* block = SidebarParts::column(content_, 3, &box);
    for (AppTab tab : {AppTab::home, AppTab::scan, AppTab::snapshots}) {
        box->addWidget(navigationRow(tab, block));
    }
    // Without a queue the row still appears and shows 0. The count stays current because
    // itemsChanged schedules a rebuild.
    const qint64 staged = cleanup_ ? qint64(cleanup_->items().size()) : 0;
    auto* review =
        new SidebarParts::SidebarRow(QStringLiteral("tray"), QStringLiteral("Review Queue"), &Theme::ink, block);
    review->setObjectName(QStringLiteral("reviewQueueRow"));
    review->setTrailing(QString::number(staged));
    review->setAccessibleName(QStringLiteral("Review Queue, %1 staged items").arg(staged));
    connect(review, &QAbstractButton::clicked, this, [this] {
        // Checked at the click, as the row is there even when no queue is set.
        if (cleanup_) {
            cleanup_->openReview();
        }
    });
    box->addWidget(review);
    return block;
}

QWidget* Sidebar::toolsBlock()
{
    QVBoxLayout* box = nullptr;
    QWidget* block = SidebarParts::column(content_, 3, &box);
    QLabel* heading = sectionLabel(QStringLiteral("Tools"), block);
    heading->setContentsMargins(10, 0, 10, 0);
    box->addWidget(heading);
    for (AppTab tab : {AppTab::developer, AppTab::search, AppTab::duplicates, AppTab::apps, AppTab::monitor}) {
        box->addWidget(navigationRow(tab, block));
    }
    // Adds one row that opens a sheet and returns it, so that a caller can adjust it further. The
    // object name is made from the title, so changing a title changes the name as well.
    auto tool = [this, block, box](const QString& title, const QString& symbol, ShellSheet sheet) {
        auto* row = new SidebarParts::SidebarRow(symbol, title, &Theme::muted, block);
        row->setObjectName(QStringLiteral("tool.") + title);
        connect(row, &QAbstractButton::clicked, this, [this, sheet] { state_.showSheet(sheet); });
        box->addWidget(row);
        return row;
    };
    tool(QStringLiteral("Local Snapshots"), QStringLiteral("clock.arrow.circlepath"),
         ShellSheet::snapshotInventory);
    tool(QStringLiteral("Archive to Volume"), QStringLiteral("externaldrive.badge.plus"), ShellSheet::archive);
    QWidget* exportRow =
        tool(QStringLiteral("Export Scan"), QStringLiteral("square.and.arrow.up"), ShellSheet::scanExport);
    // Export needs a finished scan to work on. Both conditions have signals that schedule a
    // rebuild, so the row is enabled or disabled along with them.
    exportRow->setEnabled(state_.session().scan().has_value() && !state_.session().isScanning());
    QWidget* simulator =
        tool(QStringLiteral("Simulator Storage"), QStringLiteral("iphone"), ShellSheet::simulatorStorage);
    simulator->setToolTip(QStringLiteral("Find backing images for mounted simulator runtimes"));
    return block;
}

QWidget* Sidebar::scanButtons()
{
    QVBoxLayout* box = nullptr;
    QWidget* block = SidebarParts::column(content_, 18, &box);
    auto* full = new QVPrimaryButton(QStringLiteral("Scan Full Computer"), true, block);
    // The object name is shared by the three buttons and is how minimumSizeHint() finds them.
    full->setObjectName(QStringLiteral("scanButton"));
    full->setSymbol(QStringLiteral("externaldrive"));
    connect(full, &QPushButton::clicked, this, [this] { state_.scanFullComputer(); });
    box->addWidget(full);
    QVBoxLayout* pair = nullptr;
    // A column of its own keeps these two buttons 8 apart, while the full scan button stands 18
    // above them.
    QWidget* pairWidget = SidebarParts::column(block, 8, &pair);
    auto* home = new QVSecondaryButton(QStringLiteral("Scan Home Folder"), true, pairWidget);
    home->setSymbol(QStringLiteral("house"));
    connect(home, &QPushButton::clicked, this, [this] { state_.startScan(QDir::homePath()); });
    home->setObjectName(QStringLiteral("scanButton"));
    auto* folder = new QVSecondaryButton(QStringLiteral("Scan a Folder…"), true, pairWidget);
    folder->setObjectName(QStringLiteral("scanButton"));
    folder->setSymbol(QStringLiteral("folder"));
    connect(folder, &QPushButton::clicked, this, [this] { state_.chooseFolder(); });
    pair->addWidget(home);
    pair->addWidget(folder);
    box->addWidget(pairWidget);
    return block;
}

// Builds the menu for one recent folder and hands its ownership to the caller. Opening and
// deleting saved results are offered only if a saved scan is found now; rescanning and forgetting
// are there either way. The actions hold copies of the entry and the scan, so a recents list that
// changes meanwhile does not affect them.
std::unique_ptr<QMenu> Sidebar::recentMenu(const RecentScan& entry)
{
    auto menu = std::make_unique<QMenu>();
    const std::optional<PersistedScan> saved = savedScan(entry.path);
    if (saved) {
        connect(menu->addAction(QStringLiteral("Open Saved Results")), &QAction::triggered, this, [this, s = *saved] {
            if (reopenSavedScan) {
                reopenSavedScan(s);
            }
        });
    }
    connect(menu->addAction(QStringLiteral("Rescan Now")), &QAction::triggered, this,
            [this, entry] { state_.rescan(entry); });
    if (saved) {
        // The separator belongs to the saved case, where the menu is long enough to set the
        // removing actions apart.
        menu->addSeparator();
        QAction* remove = menu->addAction(QStringLiteral("Delete Saved Results"));
        remove->setProperty("destructive", true);
        connect(remove, &QAction::triggered, this, [this, s = *saved] {
            if (deleteSavedScan) {
                deleteSavedScan(s);
            }
        });
    }
    QAction* forget = menu->addAction(QStringLiteral("Remove from Recent"));
    forget->setProperty("destructive", true);
    connect(forget, &QAction::triggered, this, [this, entry] { state_.recents().remove(entry); });
    return menu;
}

QWidget* Sidebar::recentsSection()
{
    QVBoxLayout* box = nullptr;
    QWidget* block = SidebarParts::column(content_, 6, &box);
    box->addWidget(sectionLabel(QStringLiteral("Recent"), block));
    for (const RecentScan& entry : state_.recents().items()) {
        // This lookup settles the icon and the spoken name at build time. A change in the scan
        // store schedules a rebuild, which does it again.
        const std::optional<PersistedScan> saved = savedScan(entry.path);
        auto* row = new SidebarParts::RecentRow(
            saved ? QStringLiteral("clock.arrow.circlepath") : QStringLiteral("clock"), entry.name, block);
        // The path and not the name goes in here, so two folders with the same name still count as
        // different rows when the focus is carried over.
        row->setObjectName(QStringLiteral("recent:") + entry.path);
        row->setAccessibleName((saved ? QStringLiteral("Open saved scan for ") : QStringLiteral("Rescan ")) +
                               entry.name);
        row->setAccessibleDescription(entry.path);
        row->setToolTip(PlainText::nameToolTip(entry.path));
        connect(row, &QAbstractButton::clicked, this, [this, entry] {
            // Looks the scan up again at the click, because it may have gone since the row was
            // built. With no saved scan, or no callback to open it, the folder is scanned again.
            if (const auto saved = savedScan(entry.path); saved && reopenSavedScan) {
                reopenSavedScan(*saved);
            } else {
                state_.rescan(entry);
            }
        });
        connect(row, &QWidget::customContextMenuRequested, this, [this, entry, row](const QPoint& at) {
            std::unique_ptr<QMenu> menu = recentMenu(entry);
            // exec() returns only after the menu has closed, so the local pointer keeps the menu
            // alive for as long as it is needed.
            menu->exec(row->mapToGlobal(at));
        });
        box->addWidget(row);
    }
    return block;
}

// Has three outcomes: a measured volume gets the meter and the figures, a volume that could not be
// measured gets a message under its name, and no volume gets a dash and another message.
QWidget* Sidebar::storageSection()
{
    QVBoxLayout* box = nullptr;
    QWidget* block = SidebarParts::column(content_, 10, &box);
    block->setObjectName(QStringLiteral("storageSection"));
    const std::optional<VolumeInfo>& volume = state_.session().storageVolume();
    box->addWidget(SidebarParts::namedSectionHeader(QStringLiteral("Disk Storage"),
                                                    volume ? volume->name : QStringLiteral("—"), block,
                                                    QStringLiteral("storageVolumeName")));
    if (volume && volume->measurementAvailable) {
        QVBoxLayout* figures = nullptr;
        QWidget* gauge = SidebarParts::column(block, 10, &figures);
        auto* meter = new DonutMeter(usedFraction(*volume), kRingColor, 74, QStringLiteral("USED"), gauge);
        figures->addWidget(meter, 0, Qt::AlignLeft);
        QVBoxLayout* rows = nullptr;
        QWidget* rowsWidget = SidebarParts::column(gauge, 5, &rows);
        rows->addWidget(SidebarParts::storageRow(QStringLiteral("Total"), ByteFormat::string(volume->capacity),
                                                 &Theme::ink, rowsWidget));
        rows->addWidget(SidebarParts::storageRow(QStringLiteral("Used"), ByteFormat::string(usedBytes(*volume)),
                                                 &Theme::used, rowsWidget));
        rows->addWidget(SidebarParts::storageRow(QStringLiteral("Free"), ByteFormat::string(volume->free),
                                                 &Theme::free, rowsWidget));
        // An optional figure: the row is left out when the volume does not report it, so that no
        // made-up zero appears.
        if (volume->availableForImportantUsage) {
            rows->addWidget(SidebarParts::storageRow(QStringLiteral("Available*"),
                                       ByteFormat::string(*volume->availableForImportantUsage), &Theme::ink,
                                       rowsWidget));
        }
        figures->addWidget(rowsWidget);
        box->addWidget(gauge);
        auto* note = wrappingLabel(QStringLiteral("Used counts the blocks files hold; the blocks reserved for "
                                                  "root are neither used nor free. *Available is what you can "
                                                  "write now; nothing is reclaimed later."),
                                   Fonts::qvCaption(), &Theme::muted, block);
        note->setObjectName(QStringLiteral("storageNote"));
        box->addWidget(note);
    } else {
        auto* message = new ThemedLabel(volume ? QStringLiteral("Storage measurement unavailable")
                                               : QStringLiteral("No volume detected"),
                                        Fonts::qvCaption(), &Theme::faintText, block);
        message->setObjectName(QStringLiteral("storageMessage"));
        box->addWidget(message);
    }
    return block;
}

// Needs no focused node: it falls back to the scan's root. rebuild() adds this section only while
// a scan is loaded.
QWidget* Sidebar::currentViewSection()
{
    QVBoxLayout* box = nullptr;
    QWidget* block = SidebarParts::column(content_, 8, &box);
    block->setObjectName(QStringLiteral("currentViewSection"));
    QString trailing;
    // The age of a saved scan takes precedence over the duration of the scan. For a live scan the
    // milliseconds are turned into seconds, so 4500 becomes 4.5.
    if (const auto& saved = state_.session().viewingSavedScanFrom()) {
        trailing = QStringLiteral("saved ") + DateFormat::relative(*saved, QDateTime::currentDateTimeUtc());
    } else if (const auto& scan = state_.session().scan()) {
        trailing = DurationFormat::scan(scan->startedAt.msecsTo(scan->finishedAt) / 1000.0) + QStringLiteral(" scan");
    }
    if (trailing.isEmpty()) {
        box->addWidget(sectionLabel(QStringLiteral("Current View"), block));
    } else {
        box->addWidget(new SidebarParts::SectionHeader(QStringLiteral("Current View"), trailing,
                                                       QStringLiteral("currentViewCaption"), Fonts::qvCaption(),
                                                       &Theme::faintText, block));
    }
    // Returns the focused node, else the scan's root, else null. The buttons below keep a copy of
    // this function and call it at the click, so they act on the node shown then and not on the
    // one from build time.
    auto shownNode = [this]() -> DiskNodePtr {
        if (DiskNodePtr focus = state_.navigation().focus()) {
            return focus;
        }
        return state_.session().scan() ? state_.session().scan()->root : nullptr;
    };
    // May be null; the name and the path are then empty.
    const DiskNodePtr node = shownNode();
    auto* name =
        new ElidingLabel(node ? node->name : QString(), Fonts::qvHeadline(), &Theme::ink, Qt::ElideRight, block);
    name->setObjectName(QStringLiteral("currentViewName"));
    box->addWidget(name);
    const QString path = node ? node->path : QString();
    auto* pathLabel = new ElidingLabel(path, Fonts::qvCaption(), &Theme::muted, Qt::ElideMiddle, block);
    pathLabel->setObjectName(QStringLiteral("currentViewPath"));
    pathLabel->setToolTip(PlainText::nameToolTip(path));
    box->addWidget(pathLabel);

    auto* buttons = new QWidget(block);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* reveal = new QVSecondaryButton(QStringLiteral("Reveal"), true, buttons);
    reveal->setSymbol(QStringLiteral("arrow.up.forward.app"));
    connect(reveal, &QPushButton::clicked, this, [shownNode] {
        const DiskNodePtr shown = shownNode();
        // A synthetic node is not revealed in the file manager, and neither is a missing one; the
        // click then does nothing.
        if (shown && !shown->isSynthetic) {
            DesktopActions::revealInFileManager(shown->path);
        }
    });
    auto* copy = new QVSecondaryButton(QStringLiteral("Copy Path"), true, buttons);
    copy->setSymbol(QStringLiteral("doc.on.doc"));
    connect(copy, &QPushButton::clicked, this, [this, shownNode] { state_.copyPath(shownNode()); });
    // Equal stretch factors let the two buttons share the width evenly.
    row->addWidget(reveal, 1);
    row->addWidget(copy, 1);
    box->addWidget(buttons);
    return block;
}

QWidget* Sidebar::quickWinsSection(const std::vector<QuickWin>& wins)
{
    QVBoxLayout* box = nullptr;
    QWidget* block = SidebarParts::column(content_, 8, &box);
    block->setObjectName(QStringLiteral("quickWinsSection"));
    auto* header = new SidebarParts::SectionHeader(QStringLiteral("Review Candidates"), QStringLiteral("Review first"),
                                     QStringLiteral("reviewFirst"), Fonts::monospaced(11, QFont::DemiBold),
                                     &Theme::muted, block);
    box->addWidget(header);
    // The list belongs to rebuild() and is gone after it, so each click handler keeps its own copy
    // of its candidate.
    for (const QuickWin& win : wins) {
        auto* row = new SidebarParts::CandidateRow(win, block);
        row->setObjectName(QStringLiteral("candidate:") + win.title);
        // The model holds the opportunity under review; the guide follows it.
        connect(row, &QAbstractButton::clicked, this, [this, win] { state_.reviewOpportunity(win); });
        box->addWidget(row);
    }
    return block;
}

// Reads fileTypes() without checking it; rebuild() calls this only when it is set and has visible
// slices.
QWidget* Sidebar::fileTypesSection()
{
    QVBoxLayout* box = nullptr;
    QWidget* block = SidebarParts::column(content_, 8, &box);
    block->setObjectName(QStringLiteral("fileTypesSection"));
    box->addWidget(sectionLabel(QStringLiteral("File Types"), block));
    // Taken once and used for both the bar and the rows, so the two agree in order and content.
    const std::vector<FileTypeSlice> slices = state_.analyses().fileTypes()->visible();
    std::vector<BarSegment> segments;
    for (const FileTypeSlice& slice : slices) {
        const CategoryColor c = FileCategories::color(slice.category);
        BarSegment segment;
        // The bar receives raw byte counts and no percentages.
        segment.value = double(slice.bytes);
        segment.color = QColor(c.red, c.green, c.blue);
        segments.push_back(segment);
    }
    box->addWidget(new StackedBar(std::move(segments), 10, block));
    QVBoxLayout* rows = nullptr;
    QWidget* rowsWidget = SidebarParts::column(block, 5, &rows);
    for (const FileTypeSlice& slice : slices) {
        const CategoryColor c = FileCategories::color(slice.category);
        auto* row = new QWidget(rowsWidget);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(7);
        line->addWidget(new SidebarParts::Dot(QColor(c.red, c.green, c.blue), row));
        line->addWidget(new ThemedLabel(FileCategories::rawValue(slice.category), Fonts::qvBody(), &Theme::ink, row));
        line->addStretch(1);
        line->addWidget(new ThemedLabel(ByteFormat::string(slice.bytes), Fonts::monospaced(12.5), &Theme::muted, row));
        rows->addWidget(row);
    }
    box->addWidget(rowsWidget);
    // The section only informs, so mouse events pass through it.
    block->setAttribute(Qt::WA_TransparentForMouseEvents);
    return block;
}

void Sidebar::openReviewGuide(const QuickWin& opportunity)
{
    if (guide_) {
        // Showing another opportunity replaces the one on screen.
        guide_->disconnect(this);
        // The disconnect above comes first so that a dismissed signal sent while closing cannot
        // reach the handler below. That handler would end the review in the model, which by now
        // holds the new opportunity.
        guide_->close();
        guide_->deleteLater();
    }
    guide_ = new ReviewGuidePopover(opportunity, cleanup_, this);
    connect(guide_, &ReviewGuidePopover::dismissed, this, [this, guide = guide_.data()] {
        // Compares with the guide this handler was made for, so a late signal from a replaced
        // guide cannot clear its successor.
        if (guide_ == guide) {
            guide_->deleteLater();
            // Cleared before the model is told. closeReviewGuide() can lead back into
            // syncReviewGuide(), which then finds no guide left to close.
            guide_ = nullptr;
            // Skipped when the model has already ended the review by itself.
            if (state_.analyses().reviewingOpportunity()) {
                state_.closeReviewGuide();
            }
        }
    });
    // Hangs beside the sidebar, top-aligned with it.
    const QPoint at = mapToGlobal(QPoint(width() + 4, 0));
    // The gap is 4 pixels: a sidebar 260 wide puts the guide's left edge at 264, turned into
    // screen coordinates.
    guide_->move(at);
    guide_->show();
}

// Brings the guide into line with the model. No opportunity closes an open guide, the same one
// leaves it as it is, and a different one replaces it.
void Sidebar::syncReviewGuide()
{
    const std::optional<QuickWin>& reviewing = state_.analyses().reviewingOpportunity();
    if (!reviewing) {
        if (guide_) {
            // Disconnected before closing, because the model has already dropped the opportunity
            // and needs no answer from the guide.
            guide_->disconnect(this);
            guide_->close();
            guide_->deleteLater();
            guide_ = nullptr;
        }
        return;
    }
    // Compared by id, so a new value for the same opportunity does not make the guide close and
    // open again.
    if (guide_ && guide_->opportunity().id == reviewing->id) {
        return;
    }
    openReviewGuide(*reviewing);
}

void Sidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asks at once, as the timer's first tick comes only after a full interval and the figures may
    // have aged while the sidebar was hidden.
    state_.refreshStorageCapacity();
    capacityTimer_.start();
}

void Sidebar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Stops the regular reading of the volume while nobody can see the figures.
    capacityTimer_.stop();
}

void Sidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeEnvironment::theme(this).paper);
}

bool Sidebar::event(QEvent* e)
{
    if (ThemeEnvironment::isEnvironmentEvent(e) && content_) {
        // Repaints the column with the new theme. No rebuild is needed for that, since the themed
        // labels take up their colours themselves. The event still goes on to QWidget below.
        content_->update();
    }
    return QWidget::event(e);
}

} // namespace qv

// Null while no guide is open. The sidebar keeps ownership, and the guide may be replaced when the
// opportunity changes, so callers should not hold on to the pointer.
qv::ReviewGuidePopover* qv::Sidebar::reviewGuide() const { return guide_.data(); }
