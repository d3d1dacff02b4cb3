/*
 * Builds the Applications screen, a searchable app list with a leftovers banner on the left and a
 * detail pane on the right, and keeps both in step with the ApplicationsState held by AppState.
 * User input goes to the state, whose change signals come back and rebuild the list and the detail
 * from scratch. The search text and showingOrphans_ are kept here: the first narrows the list, the
 * second puts the removed apps' leftovers in the detail in place of the selected app. While the
 * list is refilled its signals are blocked, so that a redraw can't be taken for a user's choice.
 */
#include "ui/apps/ApplicationsTab.hpp"

#include "ui/apps/ApplicationRows.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/apps/OrphanGroup.hpp"
#include "core/search/NameMatcher.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/state/AppState.hpp"
#include "core/state/FileActions.hpp"
#include "ui/managed/GuidedActionSheet.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/IconChipButton.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/QVSplitView.hpp"
#include "ui/theme/SnapScroll.hpp"
#include "ui/theme/StackedBar.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// Takes a colour already resolved from a theme, so the label suits widgets that are rebuilt when
// the theme changes, such as those in the detail.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    return plainLabel(text, font, color, parent, false);
}

// Takes a theme role such as &Theme::ink instead of a fixed colour. The constructor uses it for
// labels that it creates once and that no rebuild replaces.
QLabel* label(const QString& text, const QFont& font, ThemeRole color, QWidget* parent)
{
    return plainLabel(text, font, color, parent, false);
}

} // namespace

// Creates the widgets first, then connects the signals, then fills the list and the detail. The
// order matters: the rebuild methods use loading_, list_, banner_ and detailLayout_ without
// checking them for null.
ApplicationsTab::ApplicationsTab(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QVSplitView(this);
    outer->addWidget(split);

    auto* listColumn = new QWidget;
    listColumn->setMinimumWidth(240);
    listColumn->setMaximumWidth(380);
    auto* left = new QVBoxLayout(listColumn);
    left->setContentsMargins(12, 12, 12, 12);
    left->setSpacing(10);
    auto* header = new QHBoxLayout;
    search_ = new QLineEdit(listColumn);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(QStringLiteral("Search apps…"));
    // The action starts with an empty icon; the callback below supplies the symbol in the theme's
    // muted colour.
    QAction* find = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    ThemeEnvironment::follow(search_, "qv.findSymbol", [find](const Theme& theme) {
        find->setIcon(Symbols::icon(QStringLiteral("magnifyingglass"), theme.muted, 14));
    });
    header->addWidget(search_, 1);
    auto* settings = new IconChipButton(QStringLiteral("gearshape"), false, listColumn);
    settings->setObjectName(QStringLiteral("settings"));
    settings->setToolTip(QStringLiteral("Settings"));
    settings->setAccessibleName(QStringLiteral("Settings"));
    header->addWidget(settings);
    auto* refresh = new IconChipButton(QStringLiteral("arrow.clockwise"), false, listColumn);
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    header->addWidget(refresh);
    left->addLayout(header);

    loading_ = new QWidget(listColumn);
    auto* loadingBox = new QVBoxLayout(loading_);
    loadingBox->addStretch(1);
    auto* bar = new QProgressBar(loading_);
    // An equal minimum and maximum of 0 turns the bar into a busy animation, since there is no
    // progress figure to show.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    loadingBox->addWidget(bar);
    loadingBox->addWidget(label(QStringLiteral("Measuring applications…"), Fonts::qvBody(), &Theme::ink, loading_), 0,
                          Qt::AlignHCenter);
    loadingBox->addStretch(1);
    // Has the same stretch as the list further down. rebuildList shows one and hides the other, so
    // the two take turns in the same space.
    left->addWidget(loading_, 1);

    auto* bannerButton = new OrphanBannerButton(listColumn);
    bannerButton->setObjectName(QStringLiteral("orphanBanner"));
    bannerButton->setAccessibleName(QStringLiteral("Review orphaned application data"));
    // The title takes the banner's whole width; the count and the size share
    // the second line, so neither cuts the other off in the narrow column.
    auto* bannerRow = new QHBoxLayout(bannerButton);
    bannerRow->setContentsMargins(10, 9, 10, 9);
    bannerRow->setSpacing(10);
    bannerRow->addWidget(new SymbolTile(QStringLiteral("trash.slash"), bannerButton));
    auto* bannerText = new QGridLayout;
    bannerText->setHorizontalSpacing(4);
    bannerText->setVerticalSpacing(1);
    auto* bannerTitle = new ElidingLabel(QStringLiteral("Leftovers from removed apps"), Fonts::qvBodyMedium(),
                                         &Theme::ink, Qt::ElideRight, bannerButton);
    bannerTitle->setObjectName(QStringLiteral("bannerTitle"));
    bannerTitle->setMinimumScale(0.85);
    bannerText->addWidget(bannerTitle, 0, 0, 1, 2);
    bannerSubtitle_ = label(QString(), Fonts::qvCaption(), &Theme::muted, bannerButton);
    bannerText->addWidget(bannerSubtitle_, 1, 0);
    auto* bannerEnd = new QHBoxLayout;
    bannerEnd->setSpacing(4);
    bannerBusy_ = new BusyIndicator(16, bannerButton);
    bannerEnd->addWidget(bannerBusy_);
    QFont semibold = Fonts::qvBody();
    semibold.setWeight(QFont::DemiBold);
    bannerBytes_ = label(QString(), semibold, &Theme::ink, bannerButton);
    bannerBytes_->setObjectName(QStringLiteral("orphanBytes"));
    bannerEnd->addWidget(bannerBytes_);
    bannerChevron_ = new QLabel(bannerButton);
    Symbols::showOn(bannerChevron_, QStringLiteral("chevron.right"), &Theme::faint, 12);
    bannerEnd->addWidget(bannerChevron_);
    bannerText->addLayout(bannerEnd, 1, 1, Qt::AlignRight | Qt::AlignVCenter);
    // Column 0 takes the spare width, which keeps the size and the chevron at the right edge on
    // the second line.
    bannerText->setColumnStretch(0, 1);
    bannerRow->addLayout(bannerText, 1);
    // Lets clicks on the labels and the tile fall through to the button beneath. The loop reaches
    // only children that exist by now, so whatever is added to the banner must be created above
    // it.
    for (QWidget* child : bannerButton->findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    banner_ = bannerButton;
    left->addWidget(banner_);

    list_ = new QListWidget(listColumn);
    list_->setObjectName(QStringLiteral("apps"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setIconSize(QSize(30, 30));
    // The list measures one row and uses its size for them all, so the delegate's size hint must
    // not differ from row to row.
    list_->setUniformItemSizes(true);
    // The view does not take ownership of a delegate; giving it the list as its parent is what
    // frees it.
    list_->setItemDelegate(new AppRowDelegate(list_));
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    // Routes the list's key presses through eventFilter before the list handles them itself.
    list_->installEventFilter(this);
    left->addWidget(list_, 1);
    split->addPane(listColumn, 0);

    auto* detail = new QWidget;
    detailLayout_ = new QVBoxLayout(detail);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    split->addPane(detail, 1);
    if (QSplitter* splitter = split->splitter()) {
        splitter->setSizes({300, 10000});
    }

    connect(search_, &QLineEdit::textChanged, this, &ApplicationsTab::setQuery);
    // Only starts the loading. The list changes when appsChanged and isLoadingAppsChanged come
    // back from the state.
    connect(refresh, &QAbstractButton::clicked, this, [this] { state_.loadApps(); });
    // The chip button has the object name "settings" as well, but findChild asks for a QAction and
    // so can't pick the button. If the window has no such action, the click does nothing.
    connect(settings, &QAbstractButton::clicked, this, [this] {
        // The window's own Settings… command opens the settings window.
        if (QAction* open = window()->findChild<QAction*>(QStringLiteral("settings"))) {
            open->trigger();
        }
    });
    // A second click on the banner leads back to the app detail, because the selected app stays in
    // the state while the leftovers are shown.
    connect(bannerButton, &QAbstractButton::clicked, this, [this] { setShowingOrphans(!showingOrphans_); });
    // Turns a row chosen by the user into the state's selected app. The row carries just the path,
    // so the app is looked up again in the filtered list; if it is no longer there, the selection
    // is cleared.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means that the list has no current row, which is no choice of an app.
        if (row < 0 || list_->signalsBlocked()) {
            return;
        }
        // Copied out of the item before the state is touched, since a rebuild set off by the new
        // selection deletes the list's items.
        const QString path = list_->item(row)->data(Qt::UserRole).toString();
        // Must be cleared before selectApp: the rebuild that follows selectedAppChanged reads this
        // flag to mark the row and to pick the detail.
        showingOrphans_ = false;
        for (const InstalledApp& app : filtered()) {
            if (app.path == path) {
                state_.selectApp(app);
                return;
            }
        }
        state_.selectApp(std::nullopt);
    });
    // Handlers of state and theme changes ask detailLater_ for the detail, whereas
    // setShowingOrphans and the constructor rebuild it directly. The lambda is copied into each
    // handler, so it outlives the constructor.
    auto queueDetail = [this] { detailLater_.request(); };
    connect(&state_.applications(), &ApplicationsState::appsChanged, this, [this, queueDetail] {
        // Comes before the list is rebuilt, so that the selection already refers to the newly
        // loaded record when rebuildList compares ids.
        keepSelectionInFilter();
        rebuildList();
        queueDetail();
    });
    // The detail does not depend on the loading flag, so swapping the progress bar and the list is
    // enough here.
    connect(&state_.applications(), &ApplicationsState::isLoadingAppsChanged, this, &ApplicationsTab::rebuildList);
    connect(&state_.applications(), &ApplicationsState::selectedAppChanged, this, [this, queueDetail] {
        rebuildList();
        queueDetail();
    });
    connect(&state_.applications(), &ApplicationsState::orphansChanged, this, [this, queueDetail] {
        refreshBanner();
        // The app detail shows nothing about leftovers, so it is left alone unless the leftovers
        // view is open.
        if (showingOrphans_) {
            queueDetail();
        }
    });
    connect(&state_.applications(), &ApplicationsState::isFindingOrphansChanged, this, [this, queueDetail] {
        refreshBanner();
        if (showingOrphans_) {
            queueDetail();
        }
    });
    // The list's icons and the detail are drawn with the theme's colours.
    ThemeEnvironment::onThemeChange(this, "qv.appsScreen", [this, queueDetail] {
        rebuildList();
        queueDetail();
    });
    // The signals report later changes only, so whatever the state already holds must be drawn
    // once here.
    rebuildList();
    rebuildDetail();
}

// Avoids showing small sizes as bare bytes: 0 or a negative count gives "Zero KB", 1 to 999 gives
// "1 KB", and from 1000 on ByteFormat decides.
QString ApplicationsTab::bytes(qint64 count)
{
    if (count <= 0) {
        return QStringLiteral("Zero KB");
    }
    return count < 1000 ? QStringLiteral("1 KB") : ByteFormat::string(count);
}

// The count is one per group, not per leftover file, and is ignored while a scan runs because it
// may still change.
QString ApplicationsTab::bannerSubtitle(int count, bool loading)
{
    if (loading) {
        return QStringLiteral("Scanning your home folder…");
    }
    // The escaped middle dot takes two bytes in UTF-8, hence the decoding with fromUtf8.
    return CountFormat::counted(count, QStringLiteral("app"), QStringLiteral("apps")) +
           QString::fromUtf8(" \u00b7 tap to review");
}

QString ApplicationsTab::stageButtonText(int files)
{
    return QStringLiteral("Stage ") + CountFormat::counted(files, QStringLiteral("file"), QStringLiteral("files")) +
           QStringLiteral(" for cleanup");
}

// Returns copies in the state's order, matched on the name alone; an empty query returns all apps.
// As callers loop over their own vector, they can pass an element to selectApp even if that makes
// the state replace its list.
std::vector<InstalledApp> ApplicationsTab::filtered() const
{
    if (query_.isEmpty()) {
        return state_.applications().apps();
    }
    std::vector<InstalledApp> out;
    // The one name rule, read literally as typed.
    const NameMatcher matcher(query_, NameMatcher::Reading::literal);
    for (const InstalledApp& app : state_.applications().apps()) {
        if (matcher.matches(app.name)) {
            out.push_back(app);
        }
    }
    return out;
}

// Serves both the search field and callers in code. The selection is checked against the new query
// before the list is drawn, so an app that is filtered out does not stay selected.
void ApplicationsTab::setQuery(const QString& query)
{
    // Ends the loop between the field and this method: setQuery("fi") from code sets the field,
    // the field's textChanged calls setQuery("fi") again, and that inner call returns here.
    if (query == query_) {
        return;
    }
    // Stored before setText, or the nested call would still see the old query and run the whole
    // update a second time.
    query_ = query;
    if (search_->text() != query) {
        search_->setText(query);
    }
    keepSelectionInFilter();
    rebuildList();
}

// Has three outcomes for a selected app: it is still listed and unchanged, so nothing happens; it
// is listed under a new id, so the new record is selected; or it is absent from the filtered list,
// so the selection is cleared.
void ApplicationsTab::keepSelectionInFilter()
{
    const std::optional<InstalledApp>& selected = state_.applications().selectedApp();
    if (!selected) {
        return;
    }
    for (const InstalledApp& app : filtered()) {
        // The path identifies the same app across a reload, while the id tells one loaded record
        // from another.
        if (app.path == selected->path) {
            // A matching path with another id means that the state still holds the older record.
            // Without the replacement, rebuildList would find no row with the selected id and mark
            // none.
            if (!(app.id == selected->id)) {
                state_.selectApp(app);
            }
            return;
        }
    }
    state_.selectApp(std::nullopt);
}

// The flag is set first because the three calls after it read it. The state's selected app is not
// touched; its row merely loses the mark while the leftovers are shown and gets it back
// afterwards.
void ApplicationsTab::setShowingOrphans(bool showing)
{
    showingOrphans_ = showing;
    refreshBanner();
    rebuildList();
    rebuildDetail();
}

// Shows the banner while a scan runs or when there are groups to review. The spinner takes the
// place of the size and the chevron during a scan, so an unfinished total is not displayed.
void ApplicationsTab::refreshBanner()
{
    const std::vector<OrphanGroup>& orphans = state_.applications().orphans();
    const bool loading = state_.applications().isFindingOrphans();
    // Not while the list column still says "Measuring applications…".
    const bool loadingEmpty = state_.applications().isLoadingApps() && state_.applications().apps().empty();
    banner_->setVisible(!loadingEmpty && (loading || !orphans.empty()));
    // Adds up the files of all groups: one group with 1500 and 500 bytes and another with 2000
    // give 4000.
    qint64 total = 0;
    for (const OrphanGroup& group : orphans) {
        for (const OrphanLeftover& item : group.items) {
            total += item.size;
        }
    }
    bannerSubtitle_->setText(bannerSubtitle(int(orphans.size()), loading));
    bannerBusy_->setVisible(loading);
    bannerBytes_->setVisible(!loading);
    bannerChevron_->setVisible(!loading);
    bannerBytes_->setText(bytes(total));
    // The cast is unchecked and relies on banner_ pointing to the OrphanBannerButton made in the
    // constructor. A banner of another type needs this line changed too.
    static_cast<OrphanBannerButton*>(banner_)->setSelected(showingOrphans_);
}

// Takes Space, Return and the keypad's Enter from the list. Returning true stops the event; when
// handleKey returns false, the list still gets the key and handles it in its own way.
bool ApplicationsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            return handleKey(key);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Acts on the state's selected app, not on the list's current row, and declines when the leftovers
// are shown or no app is selected. Whatever key isn't Space reveals the app, so the caller has to
// filter the keys first, as eventFilter does.
bool ApplicationsTab::handleKey(int key)
{
    const std::optional<InstalledApp>& selected = state_.applications().selectedApp();
    if (showingOrphans_ || !selected) {
        return false;
    }
    if (key == Qt::Key_Space) {
        FileActions::quickLook({selected->path});
    } else {
        DesktopActions::revealInFileManager(selected->path);
    }
    return true;
}

// Refills the list from the state and the query, then marks the selected app's row. The items are
// deleted and created anew each time, so no pointer to an item may be kept across a call.
void ApplicationsTab::rebuildList()
{
    // True just for a load that starts with no apps. A refresh with apps already present leaves
    // the old rows visible until the new ones arrive.
    const bool loadingEmpty = state_.applications().isLoadingApps() && state_.applications().apps().empty();
    loading_->setVisible(loadingEmpty);
    list_->setVisible(!loadingEmpty);
    refreshBanner();
    const Theme theme = ThemeEnvironment::theme(this);
    // Clearing the list and setting its row would otherwise emit currentRowChanged, and that
    // handler would change the state's selection and close the leftovers view. The block lasts
    // until the method returns.
    const QSignalBlocker blocker(list_);
    list_->clear();
    int current = -1;
    const std::optional<InstalledApp>& selected = state_.applications().selectedApp();
    for (const InstalledApp& app : filtered()) {
        addAppRow(app, theme, list_);
        // No row is marked while the leftovers are shown, so the highlight is on either the banner
        // or a row.
        if (!showingOrphans_ && selected && selected->id == app.id) {
            // The row just added is the last one: after the third app the count is 3 and the index
            // is 2.
            current = list_->count() - 1;
        }
    }
    // Stays -1 when nothing matched, which leaves the list without a current row.
    list_->setCurrentRow(current);
}

// Puts exactly one widget in the pane: the leftovers if they are being shown, else a placeholder
// if no app is selected, else the app's detail.
void ApplicationsTab::rebuildDetail()
{
    // The old detail has to go first, or the vertical layout would stack the new one beneath it.
    discardLayoutItems(detailLayout_);
    const Theme theme = ThemeEnvironment::theme(this);
    if (showingOrphans_) {
        detailLayout_->addWidget(orphansDetail());
        return;
    }
    const std::optional<InstalledApp>& selected = state_.applications().selectedApp();
    if (!selected) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("selectAnApp"));
        auto* box = new QVBoxLayout(empty);
        box->addStretch(1);
        auto* symbol = new QLabel(empty);
        Symbols::showOn(symbol, QStringLiteral("app.dashed"), theme.faint, 28);
        box->addWidget(symbol, 0, Qt::AlignHCenter);
        box->addWidget(label(QStringLiteral("Select an app"), Fonts::qvHeadline(), theme.muted, empty), 0,
                       Qt::AlignHCenter);
        box->addStretch(1);
        detailLayout_->addWidget(empty);
        return;
    }
    detailLayout_->addWidget(appDetail(*selected));
}

// Words the question for the sheet that packageButton opens. Flatpak has its own text, and
// whatever other kind arrives gets the snapd text. An app without an owner falls back to a default
// PackageOwner, so the optional is not read while empty.
GuidedActionSheet::Confirmation ApplicationsTab::uninstallConfirmation(const InstalledApp& app)
{
    const PackageOwner owner = app.owner.value_or(PackageOwner{});
    QString detail;
    if (owner.kind == PackageOwner::Kind::flatpak) {
        // One arg call fills both places marked %1: for org.example.App the text names the package
        // and then the folder ~/.var/app/org.example.App.
        detail = QStringLiteral("Flatpak removes %1 and deletes its data in ~/.var/app/%1. This cannot be undone.")
                     .arg(PlainText::name(owner.package));
    } else {
        detail = QStringLiteral("snapd removes the snap %1 and its data; snapd keeps a snapshot of the data for a "
                                "while.")
                     .arg(PlainText::name(owner.package));
    }
    return {QStringLiteral("Uninstall ") + PlainText::name(app.name) + QStringLiteral("?"), detail,
            QStringLiteral("Uninstall")};
}

// Requires app.owner to be set, since it is dereferenced unchecked; appDetail tests it before the
// call. A package with a guided uninstall gets a button that opens a sheet, the others one that
// copies a command and reveals the copied label.
QWidget* ApplicationsTab::packageButton(const InstalledApp& app, QLabel* copied, QWidget* parent)
{
    const PackageOwner owner = *app.owner;
    // A long id is cut in the middle so the button stays beside "Review Uninstall".
    const QString package = PlainText::name(owner.package);
    // Up to 28 characters stay whole. A longer id keeps its first and last 13 around the ellipsis,
    // so one of 40 characters becomes 27.
    const QString id = package.size() > 28 ? package.left(13) + QStringLiteral("…") + package.right(13) : package;
    auto* button = new QVSecondaryButton(owner.managerName() + QStringLiteral(" (") + id + QStringLiteral(")"), false,
                                         parent);
    button->setObjectName(QStringLiteral("packageManager"));
    button->setSymbol(QStringLiteral("shippingbox"));
    if (const std::optional<GuidedActionSpec> spec = owner.guidedUninstall()) {
        button->setToolTip(PlainText::toolTip(QStringLiteral("Uninstall via ") + owner.managerName() +
                                              QStringLiteral(" Guided Action")));
        // The click comes long after this method has returned, so the lambda needs its own copies
        // of the action and the confirmation.
        const GuidedActionSpec action = *spec;
        const GuidedActionSheet::Confirmation confirmation = uninstallConfirmation(app);
        connect(button, &QPushButton::clicked, this, [this, action, confirmation] {
            // Each click makes a new sheet, which deletes itself on closing. Its parent is the tab
            // and not the button, because the button goes away when the detail is rebuilt, and an
            // open sheet must survive that.
            auto* sheet = new GuidedActionSheet(state_, action, this);
            sheet->setObjectName(QStringLiteral("guidedUninstall"));
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->requireConfirmation(confirmation);
            sheet->open();
        });
    } else {
        // A system package needs administrator rights: its command is only copied.
        button->setToolTip(QStringLiteral("Copy the command that removes this package (it needs administrator rights)"));
        const QString command = owner.uninstallCommandLine();
        // Said where the user clicked, so the copy is not silent.
        copied->setText(QStringLiteral("Copied “") + command +
                        QStringLiteral("” to the clipboard: run it in a terminal to remove ") + PlainText::name(app.name) +
                        QStringLiteral("."));
        // The label is the connection's context object, so the connection ends with the label and
        // the lambda can't reach a deleted one. The text was set above; the click has only to show
        // it.
        connect(button, &QPushButton::clicked, copied, [command, copied] {
            QApplication::clipboard()->setText(command);
            copied->show();
        });
    }
    return button;
}

// Builds the whole detail of one app: header, actions, the footprint card and the card of
// associated files. Colours are taken from the theme as it is now, which works because a theme
// change requests a new detail. The content starts without a parent and is handed to the
// SnapScroll at the end.
QWidget* ApplicationsTab::appDetail(const InstalledApp& app)
{
    const Theme theme = ThemeEnvironment::theme(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("appDetail"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel(content);
    icon->setPixmap(appIcon(app, 60, theme));
    icon->setFixedSize(60, 60);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* name = label(PlainText::name(app.name), Fonts::system(22, QFont::Bold), theme.ink, content);
    name->setObjectName(QStringLiteral("appName"));
    name->setWordWrap(true);
    titles->addWidget(name);
    // Version, last use and running side by side, one above the other when
    // the pane is too narrow for the row.
    auto* facts = new ActionRow(content);
    if (app.version) {
        auto* version = label(QStringLiteral("v") + *app.version, Fonts::qvCaption(), theme.muted, content);
        version->setObjectName(QStringLiteral("version"));
        version->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 7px; }")
                                   .arg(theme.muted.name(), theme.cardAlt.name()));
        facts->add(version);
    }
    if (app.lastUsed) {
        // The clock and its text share one widget because ActionRow places its widgets separately
        // and could otherwise put them on different lines.
        auto* lastUse = new QWidget(content);
        auto* lastUseRow = new QHBoxLayout(lastUse);
        lastUseRow->setContentsMargins(0, 0, 0, 0);
        lastUseRow->setSpacing(8);
        auto* clock = new QLabel(lastUse);
        Symbols::showOn(clock, QStringLiteral("clock"), theme.muted, 12);
        lastUseRow->addWidget(clock);
        auto* used = label(QStringLiteral("Last accessed ") + DateFormat::relative(app.lastUsed), Fonts::qvCaption(),
                           theme.muted, lastUse);
        used->setObjectName(QStringLiteral("lastUsed"));
        lastUseRow->addWidget(used);
        facts->add(lastUse);
    }
    if (app.running) {
        facts->add(label(QStringLiteral("Running"), Fonts::qvCaption(), theme.accentText, content));
    }
    titles->addWidget(facts);
    if (app.bundleIdentifier) {
        auto* identifier = label(PlainText::name(*app.bundleIdentifier), Fonts::qvCaption(), theme.muted, content);
        identifier->setObjectName(QStringLiteral("identifier"));
        identifier->setTextInteractionFlags(Qt::TextSelectableByMouse);
        titles->addWidget(identifier);
    }
    auto* path = new ElidingLabel(app.path, Fonts::qvCaption(), &Theme::faintText, Qt::ElideMiddle, content);
    path->setObjectName(QStringLiteral("path"));
    path->setToolTip(PlainText::nameToolTip(app.path));
    titles->addWidget(path);
    // Shows the command in advance for packages that are not removed by a guided action; it comes
    // from the same uninstallCommandLine that packageButton copies.
    if (app.owner && !app.owner->runsAsGuidedAction()) {
        auto* command = label(QStringLiteral("Removed with: ") + app.owner->uninstallCommandLine(),
                              Fonts::monospaced(11), theme.muted, content);
        command->setObjectName(QStringLiteral("uninstallCommand"));
        command->setTextInteractionFlags(Qt::TextSelectableByMouse);
        command->setWordWrap(true);
        titles->addWidget(command);
    }
    header->addLayout(titles, 1);
    column->addLayout(header);
    // The actions under the header, so a narrow pane never cuts them off.
    auto* actions = new ActionRow(content);
    actions->setObjectName(QStringLiteral("actions"));
    // Created before packageButton, which needs it to fill in the text. It sits below the action
    // row, where it has the full width to wrap, and stays hidden until the command is copied.
    auto* copied = label(QString(), Fonts::qvCaption(), theme.muted, content);
    copied->setObjectName(QStringLiteral("commandCopied"));
    copied->setWordWrap(true);
    copied->setTextInteractionFlags(Qt::TextSelectableByMouse);
    copied->hide();
    if (app.owner) {
        actions->add(packageButton(app, copied, content));
    }
    auto* review = new QVPrimaryButton(QStringLiteral("Review Uninstall"), false, content);
    review->setObjectName(QStringLiteral("reviewUninstall"));
    review->setSymbol(QStringLiteral("trash"));
    // Captures the app by value, since the reference passed in points into the state's selection,
    // which may be replaced while the button is still on screen.
    connect(review, &QPushButton::clicked, this, [this, app] { state_.uninstall(app); });
    actions->add(review);
    column->addWidget(actions);
    column->addWidget(copied);

    const qint64 support = leftoverBytes(app);
    auto* footprint = new QVCard(16, std::nullopt, content);
    footprint->setObjectName(QStringLiteral("footprint"));
    auto* footLines = footprint->contentLayout();
    footLines->setSpacing(10);
    auto* footHead = new QHBoxLayout;
    footHead->addWidget(label(QStringLiteral("TOTAL FOOTPRINT"), Fonts::qvLabel(), theme.faintText, footprint));
    footHead->addStretch(1);
    auto* total = label(bytes(app.totalSize()), Fonts::qvHeadline(), theme.ink, footprint);
    total->setObjectName(QStringLiteral("totalSize"));
    footHead->addWidget(total);
    footLines->addLayout(footHead);
    // Each segment weighs at least 1, so an app with no measured bytes gives weights of 1 and 1
    // and a sum that isn't zero. The legend below shows the true sizes.
    footLines->addWidget(new StackedBar({BarSegment{QUuid::createUuid(), std::max(1.0, double(app.bundleSize)), theme.ink},
                                         BarSegment{QUuid::createUuid(), std::max(1.0, double(support)), supportFilesColor()}},
                                        12, footprint));
    auto* legend = new QHBoxLayout;
    legend->setSpacing(18);
    legend->addWidget(legendEntry(theme.ink, QStringLiteral("App files"), app.bundleSize, theme, footprint));
    legend->addWidget(legendEntry(supportFilesColor(), QStringLiteral("Support files"), support, theme, footprint));
    legend->addStretch(1);
    footLines->addLayout(legend);
    column->addWidget(footprint);

    auto* files = new QVCard(16, std::nullopt, content);
    files->setObjectName(QStringLiteral("associatedFiles"));
    auto* fileLines = files->contentLayout();
    fileLines->setSpacing(6);
    auto* fileHead = new QHBoxLayout;
    fileHead->addWidget(label(QStringLiteral("ASSOCIATED FILES"), Fonts::qvLabel(), theme.faintText, files));
    fileHead->addStretch(1);
    fileHead->addWidget(label(QString::number(app.leftovers.size()), Fonts::qvBody(), theme.muted, files));
    fileLines->addLayout(fileHead);
    if (app.leftovers.empty()) {
        fileLines->addWidget(label(QStringLiteral("No leftover files found in your home folder."), Fonts::qvBody(),
                                   theme.muted, files));
    }
    for (const InstalledApp::Leftover& leftover : app.leftovers) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* category = label(leftover.category, Fonts::qvCaption(), theme.muted, files);
        // Each row is a layout of its own, so a fixed category width is what lines up the file
        // names beneath one another.
        category->setFixedWidth(120);
        category->setWordWrap(true);
        row->addWidget(category);
        // Index -1 counts from the right and takes the last part of the path:
        // /home/me/.config/demo shows as demo, with the full path in the tooltip.
        auto* file = new ElidingLabel(leftover.path.section('/', -1), Fonts::qvBody(), &Theme::ink, Qt::ElideMiddle, files);
        file->setToolTip(PlainText::nameToolTip(leftover.path));
        row->addWidget(file, 1);
        row->addWidget(label(bytes(leftover.size), Fonts::qvBody(), theme.ink, files));
        row->addWidget(revealButton(leftover.path, theme, files));
        fileLines->addLayout(row);
    }
    column->addWidget(files);
    column->addStretch(1);
    return new SnapScroll(Qt::Vertical, content, this);
}

// Lists the removed apps' leftovers, one card per group, below a heading and a line that tells how
// the scan stands.
QWidget* ApplicationsTab::orphansDetail()
{
    const Theme theme = ThemeEnvironment::theme(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("orphansDetail"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(label(QStringLiteral("Leftovers from removed apps"), Fonts::system(22, QFont::Bold), theme.ink,
                             content));
    auto* explanation = label(QStringLiteral("Files in your home folder that belong to apps no longer on this "
                                             "computer: Flatpak and Snap data of removed apps, and reverse-DNS "
                                             "folders. Nothing modified in the last 60 days; desktop and shared-tool "
                                             "data excluded. Review each — nothing is selected for you."),
                              Fonts::qvBody(), theme.muted, content);
    explanation->setWordWrap(true);
    heading->addWidget(explanation);
    column->addLayout(heading);
    // The scan is tested first, so "Nothing found" appears only when no scan is running and there
    // are no groups.
    if (state_.applications().isFindingOrphans()) {
        auto* status = new QHBoxLayout;
        status->setSpacing(8);
        status->addWidget(new BusyIndicator(16, content));
        status->addWidget(label(QStringLiteral("Scanning…"), Fonts::qvBody(), theme.muted, content));
        status->addStretch(1);
        column->addLayout(status);
    } else if (state_.applications().orphans().empty()) {
        column->addWidget(label(QStringLiteral("Nothing found — your home folder is clean."), Fonts::qvBody(),
                                theme.muted, content));
    }
    // Runs during a scan as well, so groups the state already holds stay visible below the
    // "Scanning…" line.
    for (const OrphanGroup& group : state_.applications().orphans()) {
        // The callback keeps its own copy of the group, because the state's list may be replaced
        // before the button is pressed.
        column->addWidget(orphanGroupCard(group, theme, [this, group] { state_.stageOrphans(group); }, content));
    }
    column->addStretch(1);
    return new SnapScroll(Qt::Vertical, content, this);
}

} // namespace qv
