#include "ui/apps/ApplicationsTab.hpp"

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

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    return plainLabel(text, font, color, parent, false);
}

QLabel* label(const QString& text, const QFont& font, ThemeRole color, QWidget* parent)
{
    return plainLabel(text, font, color, parent, false);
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

// The colour of the support files in the footprint bar and its legend.
const QColor kSupportColor = QColor::fromRgbF(176 / 255.0, 122 / 255.0, 46 / 255.0);

constexpr int sizeRole = ApplicationsTab::rowSizeRole;
constexpr int captionRole = ApplicationsTab::rowCaptionRole;

// One row of the list: the icon, the name over the leftovers caption, and the
// total size at the right edge; a rounded highlight when selected.
class AppRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), 46);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Theme theme = ThemeEnvironment::theme(option.widget);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(2, 1, -2, -1);
        if (option.state & QStyle::State_Selected) {
            p->setPen(Qt::NoPen);
            p->setBrush(theme.cardAlt);
            p->drawRoundedRect(row, 8, 8);
        }
        const QRect inner = option.rect.adjusted(8, 0, -10, 0);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        icon.paint(p, QRect(inner.left(), inner.center().y() - 15, 30, 30));

        const QString size = index.data(sizeRole).toString();
        const QFont sizeFont = Fonts::qvBody();
        const int sizeWidth = QFontMetrics(sizeFont).horizontalAdvance(size);
        p->setFont(sizeFont);
        p->setPen(theme.ink);
        p->drawText(QRect(inner.right() - sizeWidth, inner.top(), sizeWidth, inner.height()),
                    Qt::AlignVCenter | Qt::AlignRight, size);

        const int textLeft = inner.left() + 30 + 10;
        const int textWidth = std::max(0, inner.right() - sizeWidth - 10 - textLeft);
        const QString caption = index.data(captionRole).toString();
        const QFont nameFont = Fonts::qvBody();
        const QFont captionFont = Fonts::qvCaption();
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics captionMetrics(captionFont);
        const int block = nameMetrics.height() + (caption.isEmpty() ? 0 : captionMetrics.height() + 1);
        int y = inner.center().y() - block / 2;
        p->setFont(nameFont);
        p->drawText(QRect(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(FileNameCodec::displayable(index.data(Qt::DisplayRole).toString()), Qt::ElideRight, textWidth));
        if (!caption.isEmpty()) {
            y += nameMetrics.height() + 1;
            p->setFont(captionFont);
            p->setPen(theme.muted);
            p->drawText(QRect(textLeft, y, textWidth, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        captionMetrics.elidedText(caption, Qt::ElideRight, textWidth));
        }
        p->restore();
    }
};

// The leftovers banner: a button whose look is its own rounded card, as tall
// as its two lines of text need.
class OrphanBannerButton : public QAbstractButton {
public:
    explicit OrphanBannerButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setSelected(bool selected)
    {
        selected_ = selected;
        update();
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 52); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(100, 52); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme.line, 1));
        p.setBrush(selected_ || isDown() ? theme.cardAlt : theme.card);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    bool selected_ = false;
};

// The symbol on a 30 × 30 rounded square tinted with the accent colour.
class SymbolTile : public QWidget {
public:
    SymbolTile(QString symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = theme.accent;
        tint.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), 7, 7);
        Symbols::paint(p, symbol_, QRectF(rect()).adjusted(7, 7, -7, -7), theme.accentDeep);
    }

private:
    QString symbol_;
};

// Buttons side by side while they fit the width, else one above the other,
// so a narrow pane never cuts one off. Placed by hand: a layout would answer
// the parent's height-for-width question in its stead.
class ActionRow : public QWidget {
public:
    explicit ActionRow(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void add(QWidget* button)
    {
        button->setParent(this);
        buttons_ << button;
        updateGeometry();
    }
    QSize minimumSizeHint() const override
    {
        int width = 0;
        for (const QWidget* b : buttons_) {
            width = std::max(width, b->sizeHint().width());
        }
        return QSize(width, heightForWidth(width));
    }
    QSize sizeHint() const override { return QSize(rowWidth(), heightForWidth(rowWidth())); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        int tallest = 0;
        int stacked = 0;
        for (const QWidget* b : buttons_) {
            tallest = std::max(tallest, b->sizeHint().height());
            stacked += b->sizeHint().height() + (stacked > 0 ? kSpacing : 0);
        }
        return width >= rowWidth() ? tallest : stacked;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        const bool inRow = width() >= rowWidth();
        int tallest = 0;
        for (const QWidget* b : buttons_) {
            tallest = std::max(tallest, b->sizeHint().height());
        }
        int x = 0;
        int y = 0;
        for (QWidget* b : buttons_) {
            const QSize hint = b->sizeHint();
            b->setGeometry(x, inRow ? (tallest - hint.height()) / 2 : y, inRow ? hint.width() : std::min(hint.width(), width()),
                           hint.height());
            if (inRow) {
                x += hint.width() + kSpacing;
            } else {
                y += hint.height() + kSpacing;
            }
        }
        QWidget::resizeEvent(event);
    }

private:
    static constexpr int kSpacing = 8;
    int rowWidth() const
    {
        int width = 0;
        for (const QWidget* b : buttons_) {
            width += b->sizeHint().width() + (width > 0 ? kSpacing : 0);
        }
        return width;
    }
    QList<QWidget*> buttons_;
};

// A borderless button with the reveal symbol that shows one path in the file manager.
QToolButton* revealButton(const QString& path, const Theme& theme, QWidget* parent)
{
    auto* reveal = new QToolButton(parent);
    reveal->setObjectName(QStringLiteral("reveal"));
    reveal->setAutoRaise(true);
    reveal->setIcon(Symbols::icon(QStringLiteral("arrow.up.forward.square"), theme.faint, 16));
    reveal->setToolTip(QStringLiteral("Reveal in File Manager"));
    QObject::connect(reveal, &QToolButton::clicked, reveal, [path] { DesktopActions::revealInFileManager(path); });
    return reveal;
}

// A swatch, a label and a byte count: one entry of the footprint legend.
QWidget* legendEntry(const QColor& color, const QString& text, qint64 count, const Theme& theme, QWidget* parent)
{
    auto* entry = new QWidget(parent);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* swatch = new QLabel(entry);
    QPixmap square(10, 10);
    square.fill(Qt::transparent);
    {
        QPainter p(&square);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(0, 0, 10, 10), 2.5, 2.5);
    }
    swatch->setPixmap(square);
    row->addWidget(swatch);
    row->addWidget(label(text, Fonts::qvCaption(), theme.muted, entry));
    QFont semibold = Fonts::qvCaption();
    semibold.setWeight(QFont::DemiBold);
    row->addWidget(label(ApplicationsTab::bytes(count), semibold, theme.ink, entry));
    return entry;
}

} // namespace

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
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    loadingBox->addWidget(bar);
    loadingBox->addWidget(label(QStringLiteral("Measuring applications…"), Fonts::qvBody(), &Theme::ink, loading_), 0,
                          Qt::AlignHCenter);
    loadingBox->addStretch(1);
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
    bannerText->setColumnStretch(0, 1);
    bannerRow->addLayout(bannerText, 1);
    for (QWidget* child : bannerButton->findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    banner_ = bannerButton;
    left->addWidget(banner_);

    list_ = new QListWidget(listColumn);
    list_->setObjectName(QStringLiteral("apps"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setIconSize(QSize(30, 30));
    list_->setUniformItemSizes(true);
    list_->setItemDelegate(new AppRowDelegate(list_));
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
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
    connect(settings, &QAbstractButton::clicked, this, [this] {
        // The window's own Settings… command opens the settings window.
        if (QAction* open = window()->findChild<QAction*>(QStringLiteral("settings"))) {
            open->trigger();
        }
    });
    connect(bannerButton, &QAbstractButton::clicked, this, [this] { setShowingOrphans(!showingOrphans_); });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || list_->signalsBlocked()) {
            return;
        }
        const QString path = list_->item(row)->data(Qt::UserRole).toString();
        showingOrphans_ = false;
        for (const InstalledApp& app : filtered()) {
            if (app.path == path) {
                state_.selectApp(app);
                return;
            }
        }
        state_.selectApp(std::nullopt);
    });
    auto queueDetail = [this] { detailLater_.request(); };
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
    // The list's icons and the detail are drawn with the theme's colours.
    ThemeEnvironment::onThemeChange(this, "qv.appsScreen", [this, queueDetail] {
        rebuildList();
        queueDetail();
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
    return CountFormat::counted(count, QStringLiteral("app"), QStringLiteral("apps")) +
           QString::fromUtf8(" \u00b7 tap to review");
}

QString ApplicationsTab::stageButtonText(int files)
{
    return QStringLiteral("Stage ") + CountFormat::counted(files, QStringLiteral("file"), QStringLiteral("files")) +
           QStringLiteral(" for cleanup");
}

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
    const std::optional<InstalledApp>& selected = state_.applications().selectedApp();
    if (!selected) {
        return;
    }
    for (const InstalledApp& app : filtered()) {
        if (app.path == selected->path) {
            if (!(app.id == selected->id)) {
                state_.selectApp(app);
            }
            return;
        }
    }
    state_.selectApp(std::nullopt);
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
    const std::vector<OrphanGroup>& orphans = state_.applications().orphans();
    const bool loading = state_.applications().isFindingOrphans();
    // Not while the list column still says "Measuring applications…".
    const bool loadingEmpty = state_.applications().isLoadingApps() && state_.applications().apps().empty();
    banner_->setVisible(!loadingEmpty && (loading || !orphans.empty()));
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
    static_cast<OrphanBannerButton*>(banner_)->setSelected(showingOrphans_);
}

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

void ApplicationsTab::rebuildList()
{
    const bool loadingEmpty = state_.applications().isLoadingApps() && state_.applications().apps().empty();
    loading_->setVisible(loadingEmpty);
    list_->setVisible(!loadingEmpty);
    refreshBanner();
    const Theme theme = ThemeEnvironment::theme(this);
    const QSignalBlocker blocker(list_);
    list_->clear();
    int current = -1;
    const std::optional<InstalledApp>& selected = state_.applications().selectedApp();
    for (const InstalledApp& app : filtered()) {
        auto* item = new QListWidgetItem(QIcon(appIcon(app, 30, theme)), app.name, list_);
        item->setData(Qt::UserRole, app.path);
        item->setData(sizeRole, bytes(app.totalSize()));
        const qint64 extra = leftoverBytes(app);
        item->setData(captionRole, extra >= 1 ? QStringLiteral("+") + bytes(extra) + QStringLiteral(" leftovers") : QString());
        item->setToolTip(PlainText::toolTip(app.path));
        item->setData(Qt::AccessibleTextRole, app.name + QStringLiteral(", ") + bytes(app.totalSize()));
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

GuidedActionSheet::Confirmation ApplicationsTab::uninstallConfirmation(const InstalledApp& app)
{
    const PackageOwner owner = app.owner.value_or(PackageOwner{});
    QString detail;
    if (owner.kind == PackageOwner::Kind::flatpak) {
        detail = QStringLiteral("Flatpak removes %1 and deletes its data in ~/.var/app/%1. This cannot be undone.")
                     .arg(owner.package);
    } else {
        detail = QStringLiteral("snapd removes the snap %1 and its data; snapd keeps a snapshot of the data for a "
                                "while.")
                     .arg(owner.package);
    }
    return {QStringLiteral("Uninstall ") + app.name + QStringLiteral("?"), detail, QStringLiteral("Uninstall")};
}

QWidget* ApplicationsTab::packageButton(const InstalledApp& app, QWidget* parent)
{
    const PackageOwner owner = *app.owner;
    // A long id is cut in the middle so the button stays beside "Review Uninstall".
    const QString id = owner.package.size() > 28 ? owner.package.left(13) + QStringLiteral("…") + owner.package.right(13)
                                                 : owner.package;
    auto* button = new QVSecondaryButton(owner.managerName() + QStringLiteral(" (") + id + QStringLiteral(")"), false,
                                         parent);
    button->setObjectName(QStringLiteral("packageManager"));
    button->setSymbol(QStringLiteral("shippingbox"));
    if (const std::optional<GuidedActionSpec> spec = owner.guidedUninstall()) {
        button->setToolTip(PlainText::toolTip(QStringLiteral("Uninstall via ") + owner.managerName() +
                                              QStringLiteral(" Guided Action")));
        const GuidedActionSpec action = *spec;
        const GuidedActionSheet::Confirmation confirmation = uninstallConfirmation(app);
        connect(button, &QPushButton::clicked, this, [this, action, confirmation] {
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
        connect(button, &QPushButton::clicked, this, [command] { QApplication::clipboard()->setText(command); });
    }
    return button;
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
    header->setSpacing(14);
    auto* icon = new QLabel(content);
    icon->setPixmap(appIcon(app, 60, theme));
    icon->setFixedSize(60, 60);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* name = label(app.name, Fonts::system(22, QFont::Bold), theme.ink, content);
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
        facts->add(label(QStringLiteral("Running"), Fonts::qvCaption(), theme.accentDeep, content));
    }
    titles->addWidget(facts);
    if (app.bundleIdentifier) {
        auto* identifier = label(*app.bundleIdentifier, Fonts::qvCaption(), theme.muted, content);
        identifier->setObjectName(QStringLiteral("identifier"));
        identifier->setTextInteractionFlags(Qt::TextSelectableByMouse);
        titles->addWidget(identifier);
    }
    auto* path = new ElidingLabel(app.path, Fonts::qvCaption(), &Theme::faint, Qt::ElideMiddle, content);
    path->setObjectName(QStringLiteral("path"));
    path->setToolTip(PlainText::toolTip(app.path));
    titles->addWidget(path);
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
    if (app.owner) {
        actions->add(packageButton(app, content));
    }
    auto* review = new QVPrimaryButton(QStringLiteral("Review Uninstall"), false, content);
    review->setObjectName(QStringLiteral("reviewUninstall"));
    review->setSymbol(QStringLiteral("trash"));
    connect(review, &QPushButton::clicked, this, [this, app] { state_.uninstall(app); });
    actions->add(review);
    column->addWidget(actions);

    const qint64 support = leftoverBytes(app);
    auto* footprint = new QVCard(16, std::nullopt, content);
    footprint->setObjectName(QStringLiteral("footprint"));
    auto* footLines = footprint->contentLayout();
    footLines->setSpacing(10);
    auto* footHead = new QHBoxLayout;
    footHead->addWidget(label(QStringLiteral("TOTAL FOOTPRINT"), Fonts::qvLabel(), theme.faint, footprint));
    footHead->addStretch(1);
    auto* total = label(bytes(app.totalSize()), Fonts::qvHeadline(), theme.ink, footprint);
    total->setObjectName(QStringLiteral("totalSize"));
    footHead->addWidget(total);
    footLines->addLayout(footHead);
    footLines->addWidget(new StackedBar({BarSegment{QUuid::createUuid(), std::max(1.0, double(app.bundleSize)), theme.ink},
                                         BarSegment{QUuid::createUuid(), std::max(1.0, double(support)), kSupportColor}},
                                        12, footprint));
    auto* legend = new QHBoxLayout;
    legend->setSpacing(18);
    legend->addWidget(legendEntry(theme.ink, QStringLiteral("App files"), app.bundleSize, theme, footprint));
    legend->addWidget(legendEntry(kSupportColor, QStringLiteral("Support files"), support, theme, footprint));
    legend->addStretch(1);
    footLines->addLayout(legend);
    column->addWidget(footprint);

    auto* files = new QVCard(16, std::nullopt, content);
    files->setObjectName(QStringLiteral("associatedFiles"));
    auto* fileLines = files->contentLayout();
    fileLines->setSpacing(6);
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
        row->setSpacing(10);
        auto* category = label(leftover.category, Fonts::qvCaption(), theme.muted, files);
        category->setFixedWidth(120);
        category->setWordWrap(true);
        row->addWidget(category);
        auto* file = new ElidingLabel(leftover.path.section('/', -1), Fonts::qvBody(), &Theme::ink, Qt::ElideMiddle, files);
        file->setToolTip(PlainText::toolTip(leftover.path));
        row->addWidget(file, 1);
        row->addWidget(label(bytes(leftover.size), Fonts::qvBody(), theme.ink, files));
        row->addWidget(revealButton(leftover.path, theme, files));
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
    lines->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* title = label(group.title, Fonts::qvHeadline(), theme.ink, card);
    title->setWordWrap(true);
    names->addWidget(title);
    if (group.bundleID) {
        auto* identifier = label(*group.bundleID, Fonts::qvCaption(), theme.muted, card);
        identifier->setTextInteractionFlags(Qt::TextSelectableByMouse);
        names->addWidget(identifier);
    }
    head->addLayout(names, 1);
    qint64 groupTotal = 0;
    for (const OrphanLeftover& item : group.items) {
        groupTotal += item.size;
    }
    QFont semibold = Fonts::qvBody();
    semibold.setWeight(QFont::DemiBold);
    head->addWidget(label(bytes(groupTotal), semibold, theme.ink, card), 0, Qt::AlignTop);
    lines->addLayout(head);
    if (const std::optional<QDateTime> newest = group.newestModified()) {
        lines->addWidget(label(QStringLiteral("Last changed ") + DateFormat::relative(newest), Fonts::qvCaption(),
                               theme.muted, card));
    }
    for (const OrphanLeftover& item : group.items) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->setContentsMargins(0, 1, 0, 1);
        auto* category = label(item.category, Fonts::qvCaption(), theme.muted, card);
        category->setFixedWidth(128);
        category->setWordWrap(true);
        row->addWidget(category);
        auto* file = new ElidingLabel(item.path.section('/', -1), Fonts::qvBody(), &Theme::ink, Qt::ElideMiddle, card);
        file->setToolTip(PlainText::toolTip(item.path));
        row->addWidget(file, 1);
        row->addSpacing(8);
        row->addWidget(label(bytes(item.size), Fonts::qvBody(), theme.ink, card));
        row->addWidget(revealButton(item.path, theme, card));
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
    for (const OrphanGroup& group : state_.applications().orphans()) {
        column->addWidget(orphanCard(group, content));
    }
    column->addStretch(1);
    return new SnapScroll(Qt::Vertical, content, this);
}

} // namespace qv
