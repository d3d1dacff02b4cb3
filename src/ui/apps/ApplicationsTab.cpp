#include "ui/apps/ApplicationsTab.hpp"

#include "core/apps/OrphanGroup.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/state/AppState.hpp"
#include "ui/shell/DesktopActions.hpp"
#include "ui/theme/IconChipButton.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/QVSplitView.hpp"
#include "ui/theme/SnapScroll.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    styleLabel(l, font, color);
    return l;
}

// The app's icon: its desktop entry's Icon= from the icon theme (or the file
// it names), else a generic application symbol.
QPixmap appIcon(const InstalledApp& app, int size, const Theme& theme)
{
    if (!app.iconName.isEmpty()) {
        const QIcon icon = QFileInfo(app.iconName).isAbsolute() ? QIcon(app.iconName) : QIcon::fromTheme(app.iconName);
        if (!icon.isNull()) {
            return icon.pixmap(size, size);
        }
    }
    return Symbols::icon(QStringLiteral("app"), theme.muted, size).pixmap(size, size);
}

qint64 leftoverBytes(const InstalledApp& app)
{
    qint64 total = 0;
    for (const InstalledApp::Leftover& leftover : app.leftovers) {
        total += leftover.size;
    }
    return total;
}

// The two-segment footprint bar: the app's own files, then its data.
class FootprintBar : public QWidget {
public:
    FootprintBar(qint64 bundle, qint64 support, QWidget* parent) : QWidget(parent), bundle_(bundle), support_(support)
    {
        setFixedHeight(10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const double total = double(std::max<qint64>(bundle_, 1) + std::max<qint64>(support_, 1));
        const double split = width() * double(std::max<qint64>(bundle_, 1)) / total;
        p.setBrush(theme.ink);
        p.drawRoundedRect(QRectF(0, 0, split, height()), 4, 4);
        p.setBrush(theme.accent);
        p.drawRoundedRect(QRectF(split, 0, width() - split, height()), 4, 4);
    }

private:
    qint64 bundle_;
    qint64 support_;
};

} // namespace

ApplicationsTab::ApplicationsTab(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    const Theme theme = ThemeEnvironment::theme(this);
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
    search_->addAction(Symbols::icon(QStringLiteral("magnifyingglass"), theme.muted, 14), QLineEdit::LeadingPosition);
    header->addWidget(search_, 1);
    auto* refresh = new IconChipButton(QStringLiteral("arrow.clockwise"), false, listColumn);
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    header->addWidget(refresh);
    left->addLayout(header);

    loading_ = new QWidget(listColumn);
    auto* loadingBox = new QVBoxLayout(loading_);
    loadingBox->addStretch(1);
    auto* bar = new QProgressBar(loading_);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    loadingBox->addWidget(bar);
    loadingBox->addWidget(label(QStringLiteral("Measuring applications…"), Fonts::qvBody(), theme.ink, loading_), 0,
                          Qt::AlignHCenter);
    loadingBox->addStretch(1);
    left->addWidget(loading_, 1);

    auto* bannerButton = new QPushButton(listColumn);
    bannerButton->setObjectName(QStringLiteral("orphanBanner"));
    bannerButton->setFlat(true);
    bannerButton->setAccessibleName(QStringLiteral("Review orphaned application data"));
    bannerButton->setMinimumHeight(52);
    auto* bannerRow = new QHBoxLayout(bannerButton);
    bannerRow->setContentsMargins(8, 6, 8, 6);
    auto* bannerIcon = new QLabel(bannerButton);
    Symbols::showOn(bannerIcon, QStringLiteral("trash.slash"), theme.accentDeep, 18);
    bannerRow->addWidget(bannerIcon);
    auto* bannerText = new QVBoxLayout;
    bannerText->setSpacing(1);
    bannerText->addWidget(label(QStringLiteral("Leftovers from removed apps"), Fonts::qvBodyMedium(), theme.ink,
                                bannerButton));
    bannerSubtitle_ = label(QString(), Fonts::qvCaption(), theme.muted, bannerButton);
    bannerText->addWidget(bannerSubtitle_);
    bannerRow->addLayout(bannerText, 1);
    bannerBytes_ = label(QString(), Fonts::qvBodyMedium(), theme.ink, bannerButton);
    bannerRow->addWidget(bannerBytes_);
    banner_ = bannerButton;
    left->addWidget(banner_);

    list_ = new QListWidget(listColumn);
    list_->setObjectName(QStringLiteral("apps"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setIconSize(QSize(30, 30));
    list_->setUniformItemSizes(true);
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
    connect(refresh, &QAbstractButton::clicked, this, [this] { state_.loadApps(); });
    connect(bannerButton, &QPushButton::clicked, this, [this] { setShowingOrphans(!showingOrphans_); });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || list_->signalsBlocked()) {
            return;
        }
        const QString url = list_->item(row)->data(Qt::UserRole).toString();
        showingOrphans_ = false;
        for (const InstalledApp& app : filtered()) {
            if (app.url == url) {
                state_.setSelectedApp(app);
                return;
            }
        }
        state_.setSelectedApp(std::nullopt);
    });
    auto queueDetail = [this] {
        if (!detailQueued_) {
            detailQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                detailQueued_ = false;
                rebuildDetail();
            });
        }
    };
    connect(&state_.applications(), &ApplicationsState::appsChanged, this, [this, queueDetail] {
        keepSelectionInFilter();
        rebuildList();
        queueDetail();
    });
    connect(&state_.applications(), &ApplicationsState::isLoadingAppsChanged, this, &ApplicationsTab::rebuildList);
    connect(&state_.applications(), &ApplicationsState::selectedAppChanged, this, [this, queueDetail] {
        rebuildList();
        queueDetail();
    });
    connect(&state_.applications(), &ApplicationsState::orphansChanged, this, [this, queueDetail] {
        refreshBanner();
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
    rebuildList();
    rebuildDetail();
}

QString ApplicationsTab::bytes(qint64 count)
{
    if (count <= 0) {
        return QStringLiteral("Zero KB");
    }
    return count < 1000 ? QStringLiteral("1 KB") : ByteFormat::string(count);
}

QString ApplicationsTab::bannerSubtitle(int count, bool loading)
{
    if (loading) {
        return QStringLiteral("Scanning your home folder…");
    }
    return QString::number(count) + QStringLiteral(" app") + (count == 1 ? QString() : QStringLiteral("s")) +
           QString::fromUtf8(" \u00b7 tap to review");
}

QString ApplicationsTab::stageButtonText(int files)
{
    return QStringLiteral("Stage ") + QString::number(files) + QStringLiteral(" file") +
           (files == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" for cleanup");
}

std::vector<InstalledApp> ApplicationsTab::filtered() const
{
    if (query_.isEmpty()) {
        return state_.apps();
    }
    std::vector<InstalledApp> out;
    for (const InstalledApp& app : state_.apps()) {
        if (app.name.contains(query_, Qt::CaseInsensitive)) {
            out.push_back(app);
        }
    }
    return out;
}

void ApplicationsTab::setQuery(const QString& query)
{
    if (query == query_) {
        return;
    }
    query_ = query;
    if (search_->text() != query) {
        search_->setText(query);
    }
    keepSelectionInFilter();
    rebuildList();
}

void ApplicationsTab::keepSelectionInFilter()
{
    const std::optional<InstalledApp>& selected = state_.selectedApp();
    if (!selected) {
        return;
    }
    for (const InstalledApp& app : filtered()) {
        if (app.url == selected->url) {
            if (!(app.id == selected->id)) {
                state_.setSelectedApp(app);
            }
            return;
        }
    }
    state_.setSelectedApp(std::nullopt);
}

void ApplicationsTab::setShowingOrphans(bool showing)
{
    showingOrphans_ = showing;
    refreshBanner();
    rebuildList();
    rebuildDetail();
}

void ApplicationsTab::refreshBanner()
{
    const std::vector<OrphanGroup>& orphans = state_.orphans();
    const bool loading = state_.isFindingOrphans();
    banner_->setVisible(loading || !orphans.empty());
    qint64 total = 0;
    for (const OrphanGroup& group : orphans) {
        for (const OrphanLeftover& item : group.items) {
            total += item.size;
        }
    }
    bannerSubtitle_->setText(bannerSubtitle(int(orphans.size()), loading));
    bannerBytes_->setText(loading ? QString() : bytes(total) + QString::fromUtf8("  \u203a"));
    const Theme theme = ThemeEnvironment::theme(this);
    banner_->setStyleSheet(showingOrphans_ ? QStringLiteral("QPushButton#orphanBanner { background: %1; border-radius: "
                                                            "10px; }")
                                                 .arg(theme.cardAlt.name())
                                           : QString());
}

void ApplicationsTab::rebuildList()
{
    const bool loadingEmpty = state_.isLoadingApps() && state_.apps().empty();
    loading_->setVisible(loadingEmpty);
    list_->setVisible(!loadingEmpty);
    refreshBanner();
    banner_->setVisible(!loadingEmpty && banner_->isVisible());
    const Theme theme = ThemeEnvironment::theme(this);
    const QSignalBlocker blocker(list_);
    list_->clear();
    int current = -1;
    const std::optional<InstalledApp>& selected = state_.selectedApp();
    for (const InstalledApp& app : filtered()) {
        QString text = app.name;
        const qint64 extra = leftoverBytes(app);
        if (extra >= 1) {
            text += QStringLiteral("\n+") + bytes(extra) + QStringLiteral(" leftovers");
        }
        auto* item = new QListWidgetItem(QIcon(appIcon(app, 30, theme)), text, list_);
        item->setData(Qt::UserRole, app.url);
        item->setData(Qt::UserRole + 1, bytes(app.totalSize()));
        item->setToolTip(app.url);
        item->setData(Qt::AccessibleTextRole, app.name + QStringLiteral(", ") + bytes(app.totalSize()));
        // The size sits at the right of the row.
        item->setText(text + QStringLiteral("\t") + bytes(app.totalSize()));
        if (!showingOrphans_ && selected && selected->id == app.id) {
            current = list_->count() - 1;
        }
    }
    list_->setCurrentRow(current);
}

void ApplicationsTab::rebuildDetail()
{
    discardLayoutItems(detailLayout_);
    const Theme theme = ThemeEnvironment::theme(this);
    if (showingOrphans_) {
        detailLayout_->addWidget(orphansDetail());
        return;
    }
    const std::optional<InstalledApp>& selected = state_.selectedApp();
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

QWidget* ApplicationsTab::appDetail(const InstalledApp& app)
{
    const Theme theme = ThemeEnvironment::theme(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("appDetail"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(content);
    icon->setPixmap(appIcon(app, 64, theme));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* name = label(app.name, Fonts::system(22, QFont::Bold), theme.ink, content);
    name->setObjectName(QStringLiteral("appName"));
    titles->addWidget(name);
    auto* path = label(app.url, Fonts::qvCaption(), theme.muted, content);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setWordWrap(true);
    titles->addWidget(path);
    QStringList facts;
    if (app.version) {
        facts << QStringLiteral("v") + *app.version;
    }
    if (app.lastUsed) {
        facts << QStringLiteral("Last accessed ") + DateFormat::relative(app.lastUsed);
    }
    if (app.running) {
        facts << QStringLiteral("Running");
    }
    if (!facts.isEmpty()) {
        auto* line = label(facts.join(QString::fromUtf8("  \u00b7  ")), Fonts::qvCaption(), theme.muted, content);
        line->setObjectName(QStringLiteral("facts"));
        titles->addWidget(line);
    }
    auto* actions = new QHBoxLayout;
    if (app.owner) {
        const PackageOwner owner = *app.owner;
        auto* managed = new QPushButton(QStringLiteral("%1 (%2)").arg(owner.managerName(), owner.package), content);
        managed->setObjectName(QStringLiteral("packageManager"));
        managed->setToolTip(owner.runsAsGuidedAction()
                                ? QStringLiteral("Removed by %1: copy the command to run it in a terminal")
                                      .arg(owner.managerName())
                                : QStringLiteral("Installed by the system package manager; removing it needs "
                                                 "administrator rights"));
        connect(managed, &QPushButton::clicked, this, [owner] {
            QApplication::clipboard()->setText(owner.uninstallCommandLine());
        });
        actions->addWidget(managed);
        auto* command = label(owner.uninstallCommandLine(), Fonts::monospaced(11), theme.muted, content);
        command->setObjectName(QStringLiteral("uninstallCommand"));
        command->setTextInteractionFlags(Qt::TextSelectableByMouse);
        actions->addWidget(command);
    }
    auto* review = new QVPrimaryButton(QStringLiteral("Review Uninstall"), false, content);
    review->setObjectName(QStringLiteral("reviewUninstall"));
    review->setSymbol(QStringLiteral("trash"));
    connect(review, &QPushButton::clicked, this, [this, app] { state_.uninstall(app); });
    actions->addWidget(review);
    actions->addStretch(1);
    titles->addLayout(actions);
    header->addLayout(titles, 1);
    column->addLayout(header);

    const qint64 support = leftoverBytes(app);
    auto* footprint = new QVCard(16, std::nullopt, content);
    auto* footLines = footprint->contentLayout();
    auto* footHead = new QHBoxLayout;
    footHead->addWidget(label(QStringLiteral("TOTAL FOOTPRINT"), Fonts::qvLabel(), theme.faint, footprint));
    footHead->addStretch(1);
    auto* total = label(bytes(app.totalSize()), Fonts::qvHeadline(), theme.ink, footprint);
    total->setObjectName(QStringLiteral("totalSize"));
    footHead->addWidget(total);
    footLines->addLayout(footHead);
    footLines->addWidget(new FootprintBar(app.bundleSize, support, footprint));
    auto* legend = new QHBoxLayout;
    legend->addWidget(label(QStringLiteral("App files  ") + bytes(app.bundleSize), Fonts::qvCaption(), theme.ink,
                            footprint));
    legend->addSpacing(16);
    legend->addWidget(label(QStringLiteral("Support files  ") + bytes(support), Fonts::qvCaption(), theme.accentDeep,
                            footprint));
    legend->addStretch(1);
    footLines->addLayout(legend);
    column->addWidget(footprint);

    auto* files = new QVCard(16, std::nullopt, content);
    auto* fileLines = files->contentLayout();
    auto* fileHead = new QHBoxLayout;
    fileHead->addWidget(label(QStringLiteral("ASSOCIATED FILES"), Fonts::qvLabel(), theme.faint, files));
    fileHead->addStretch(1);
    fileHead->addWidget(label(QString::number(app.leftovers.size()), Fonts::qvBody(), theme.muted, files));
    fileLines->addLayout(fileHead);
    if (app.leftovers.empty()) {
        fileLines->addWidget(label(QStringLiteral("No leftover files found in your home folder."), Fonts::qvBody(),
                                   theme.muted, files));
    }
    for (const InstalledApp::Leftover& leftover : app.leftovers) {
        auto* row = new QHBoxLayout;
        auto* category = label(leftover.category, Fonts::qvCaption(), theme.muted, files);
        category->setFixedWidth(leftover.category.contains(QLatin1String("name match")) ? 260 : 120);
        category->setWordWrap(true);
        row->addWidget(category);
        auto* file = label(leftover.url.section('/', -1), Fonts::qvBody(), theme.ink, files);
        file->setToolTip(leftover.url);
        row->addWidget(file, 1);
        row->addWidget(label(bytes(leftover.size), Fonts::qvBody(), theme.ink, files));
        auto* reveal = new QToolButton(files);
        reveal->setAutoRaise(true);
        reveal->setIcon(Symbols::icon(QStringLiteral("arrow.up.forward.square"), theme.faint, 16));
        const QString url = leftover.url;
        connect(reveal, &QToolButton::clicked, this, [url] { DesktopActions::revealInFileManager(url); });
        row->addWidget(reveal);
        fileLines->addLayout(row);
    }
    column->addWidget(files);
    column->addStretch(1);
    return new SnapScroll(Qt::Vertical, content, this);
}

QWidget* ApplicationsTab::orphanCard(const OrphanGroup& group, QWidget* parent)
{
    const Theme theme = ThemeEnvironment::theme(this);
    auto* card = new QVCard(16, std::nullopt, parent);
    auto* lines = card->contentLayout();
    lines->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(label(group.title, Fonts::qvHeadline(), theme.ink, card));
    if (group.bundleID) {
        head->addWidget(label(*group.bundleID, Fonts::monospaced(11), theme.muted, card));
    }
    head->addStretch(1);
    lines->addLayout(head);
    if (const std::optional<QDateTime> newest = group.newestModified()) {
        lines->addWidget(label(QStringLiteral("Last changed ") + DateFormat::relative(newest), Fonts::qvCaption(),
                               theme.muted, card));
    }
    for (const OrphanLeftover& item : group.items) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* category = label(item.category, Fonts::qvCaption(), theme.muted, card);
        category->setFixedWidth(item.category.contains(QLatin1String("name match")) ? 260 : 128);
        category->setWordWrap(true);
        row->addWidget(category);
        auto* file = label(item.url.section('/', -1), Fonts::qvBody(), theme.ink, card);
        file->setToolTip(item.url);
        row->addWidget(file, 1);
        row->addWidget(label(bytes(item.size), Fonts::qvBody(), theme.ink, card));
        lines->addLayout(row);
    }
    auto* stage = new QVSecondaryButton(stageButtonText(int(group.items.size())), true, card);
    stage->setSymbol(QStringLiteral("tray.and.arrow.down"));
    stage->setObjectName(QStringLiteral("stageOrphans"));
    connect(stage, &QPushButton::clicked, this, [this, group] { state_.stageOrphans(group); });
    lines->addWidget(stage);
    return card;
}

QWidget* ApplicationsTab::orphansDetail()
{
    const Theme theme = ThemeEnvironment::theme(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("orphansDetail"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    column->addWidget(label(QStringLiteral("Leftovers from removed apps"), Fonts::system(22, QFont::Bold), theme.ink,
                            content));
    auto* explanation = label(QStringLiteral("Files in your home folder that belong to apps no longer on this "
                                             "computer: Flatpak and Snap data of removed apps, and reverse-DNS "
                                             "folders. Nothing modified in the last 60 days; desktop and shared-tool "
                                             "data excluded. Review each — nothing is selected for you."),
                              Fonts::qvBody(), theme.muted, content);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    if (state_.isFindingOrphans()) {
        column->addWidget(label(QStringLiteral("Scanning…"), Fonts::qvBody(), theme.muted, content));
    } else if (state_.orphans().empty()) {
        column->addWidget(label(QStringLiteral("Nothing found — your home folder is clean."), Fonts::qvBody(),
                                theme.muted, content));
    }
    for (const OrphanGroup& group : state_.orphans()) {
        column->addWidget(orphanCard(group, content));
    }
    column->addStretch(1);
    return new SnapScroll(Qt::Vertical, content, this);
}

} // namespace qv
