/*
 * Builds the rows, buttons and cards that show installed apps and leftover groups. For an app,
 * addAppRow stores finished texts in the item's roles and AppRowDelegate::paint draws from those
 * roles, so the two must agree on them. Functions given a Theme fix most colours when the widget
 * is built, while the paint methods look the theme up each time they draw. ActionRow places its
 * buttons by hand, and its size hints and resizeEvent share rowWidth() to choose between a row and
 * a stack.
 */
#include "ui/apps/ApplicationRows.hpp"

#include "core/apps/OrphanGroup.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"
#include "ui/apps/ApplicationsTab.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

QLabel* rowLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    return plainLabel(text, font, color, parent, false);
}

} // namespace

// Falls back to the muted "app" symbol when the app names no icon or the lookup gives a null one.
QPixmap appIcon(const InstalledApp& app, int size, const Theme& theme)
{
    if (!app.iconName.isEmpty()) {
        // iconName may be an absolute file path or the name of an icon in the desktop theme; each
        // needs its own way of loading.
        const QIcon icon = QFileInfo(app.iconName).isAbsolute() ? QIcon(app.iconName) : QIcon::fromTheme(app.iconName);
        if (!icon.isNull()) {
            // QIcon does not enlarge, so the pixmap can be smaller than asked.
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

QColor supportFilesColor()
{
    // fromRgbF wants parts from 0 to 1. The divisor must be a floating-point number, as 176 / 255
    // in integers is 0.
    return QColor::fromRgbF(176 / 255.0, 122 / 255.0, 46 / 255.0);
}

// Passing the list to the item's constructor inserts the row and gives the list ownership, so the
// returned pointer is valid only while the row exists.
QListWidgetItem* addAppRow(const InstalledApp& app, const Theme& theme, QListWidget* list)
{
    const auto bytes = ApplicationsTab::bytes;
    auto* item = new QListWidgetItem(QIcon(appIcon(app, 30, theme)), PlainText::name(app.name), list);
    // The unchanged path identifies the row; the visible text has been through PlainText::name and
    // is for display.
    item->setData(Qt::UserRole, app.path);
    item->setData(ApplicationsTab::rowSizeRole, bytes(app.totalSize()));
    const qint64 extra = leftoverBytes(app);
    // An empty caption makes the delegate leave out the second line and centre the name alone.
    item->setData(ApplicationsTab::rowCaptionRole, extra >= 1 ? QStringLiteral("+") + bytes(extra) + QStringLiteral(" leftovers") : QString());
    item->setToolTip(PlainText::nameToolTip(app.path));
    // The size is painted from a custom role, so a screen reader would miss it without this joined
    // text.
    item->setData(Qt::AccessibleTextRole, app.name + QStringLiteral(", ") + bytes(app.totalSize()));
    return item;
}

QSize AppRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height is the same with or without a caption; the 30-pixel icon leaves 8 above and
    // below.
    return QSize(option.rect.width(), 46);
}

// The size text is measured first and drawn whole; the name and caption share what remains and are
// elided to fit.
void AppRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Theme theme = ThemeEnvironment::theme(option.widget);
    // The view uses one painter for many rows, so pen, brush, font and hints are put back at the
    // end.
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

    const QString size = index.data(ApplicationsTab::rowSizeRole).toString();
    const QFont sizeFont = Fonts::qvBody();
    const int sizeWidth = QFontMetrics(sizeFont).horizontalAdvance(size);
    p->setFont(sizeFont);
    p->setPen(theme.ink);
    p->drawText(QRect(inner.right() - sizeWidth, inner.top(), sizeWidth, inner.height()),
                Qt::AlignVCenter | Qt::AlignRight, size);

    const int textLeft = inner.left() + 30 + 10;
    // With a row 300 wide at x 0 and a size text of 50, inner.right() is 289 and textLeft 48, so
    // 289 - 50 - 10 - 48 leaves 181. The lower bound of 0 covers rows too narrow for text.
    const int textWidth = std::max(0, inner.right() - sizeWidth - 10 - textLeft);
    const QString caption = index.data(ApplicationsTab::rowCaptionRole).toString();
    const QFont nameFont = Fonts::qvBody();
    const QFont captionFont = Fonts::qvCaption();
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics captionMetrics(captionFont);
    // Name and caption are centred as one block. With heights 18 and 14 the block is 33; in a row
    // at y 0 the centre is 22, so the name starts at 6 and the caption at 25.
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

OrphanBannerButton::OrphanBannerButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// selected_ is separate from the button's own checked state and affects only the painting.
void OrphanBannerButton::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

QSize OrphanBannerButton::sizeHint() const
{
    // Without a layout QWidget has no valid size hint, so a fixed size stands in.
    return layout() ? layout()->sizeHint() : QSize(200, 52);
}

QSize OrphanBannerButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(100, 52);
}

void OrphanBannerButton::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.line, 1));
    // Pressed and selected share one fill, so a press on a selected banner does not change its
    // look.
    p.setBrush(selected_ || isDown() ? theme.cardAlt : theme.card);
    // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it from being cut
    // at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

SymbolTile::SymbolTile(QString symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol))
{
    setFixedSize(30, 30);
}

void SymbolTile::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = theme.accent;
    tint.setAlphaF(0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()), 7, 7);
    // An inset of 7 on each side of the 30-pixel tile leaves 16 by 16 for the symbol.
    Symbols::paint(p, symbol_, QRectF(rect()).adjusted(7, 7, -7, -7), theme.accentDeep);
}

ActionRow::ActionRow(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The row becomes the button's parent and keeps a plain pointer to it, so the button must live as
// long as the row. Add buttons before the row gets its size, since they are placed only in
// resizeEvent.
void ActionRow::add(QWidget* button)
{
    button->setParent(this);
    buttons_ << button;
    updateGeometry();
}

// The narrowest useful width is that of the widest button; the height is then what heightForWidth
// gives there, normally the full stack.
QSize ActionRow::minimumSizeHint() const
{
    int width = 0;
    for (const QWidget* b : buttons_) {
        width = std::max(width, b->sizeHint().width());
    }
    return QSize(width, heightForWidth(width));
}

QSize ActionRow::sizeHint() const
{
    return QSize(rowWidth(), heightForWidth(rowWidth()));
}

int ActionRow::heightForWidth(int width) const
{
    int tallest = 0;
    int stacked = 0;
    for (const QWidget* b : buttons_) {
        tallest = std::max(tallest, b->sizeHint().height());
        stacked += b->sizeHint().height() + (stacked > 0 ? kSpacing : 0);
    }
    // Must use the same test as resizeEvent, or the height would not suit the arrangement. Three
    // buttons 30 high need 30 in a row, but 90 and two gaps when stacked.
    return width >= rowWidth() ? tallest : stacked;
}

void ActionRow::resizeEvent(QResizeEvent* event)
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
        // In a row, lower buttons are centred on the tallest: 24 beside 32 starts at y 4. In a
        // stack, a button is narrowed to the row's width but not stretched.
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

int ActionRow::rowWidth() const
{
    int width = 0;
    for (const QWidget* b : buttons_) {
        // The gap goes before each button except the first: widths 80, 100 and 60 give 240 and two
        // gaps.
        width += b->sizeHint().width() + (width > 0 ? kSpacing : 0);
    }
    return width;
}

QToolButton* revealButton(const QString& path, const Theme& theme, QWidget* parent)
{
    auto* reveal = new QToolButton(parent);
    // Each button made here gets this same name, so a search by it needs the right parent to find
    // a particular one.
    reveal->setObjectName(QStringLiteral("reveal"));
    reveal->setAutoRaise(true);
    reveal->setIcon(Symbols::icon(QStringLiteral("arrow.up.forward.square"), theme.faint, 16));
    reveal->setToolTip(QStringLiteral("Reveal in File Manager"));
    // The path is captured by value because the click comes long after this function has returned.
    QObject::connect(reveal, &QToolButton::clicked, reveal, [path] { DesktopActions::revealInFileManager(path); });
    return reveal;
}

// Despite its name, count is shown as a size in bytes.
QWidget* legendEntry(const QColor& color, const QString& text, qint64 count, const Theme& theme, QWidget* parent)
{
    auto* entry = new QWidget(parent);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* swatch = new QLabel(entry);
    QPixmap square(10, 10);
    // A new QPixmap has undefined content, which would show at the rounded corners.
    square.fill(Qt::transparent);
    {
        // The inner block ends the painter before the label takes the pixmap.
        QPainter p(&square);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(0, 0, 10, 10), 2.5, 2.5);
    }
    swatch->setPixmap(square);
    row->addWidget(swatch);
    row->addWidget(rowLabel(text, Fonts::qvCaption(), theme.muted, entry));
    QFont semibold = Fonts::qvCaption();
    semibold.setWeight(QFont::DemiBold);
    row->addWidget(rowLabel(ApplicationsTab::bytes(count), semibold, theme.ink, entry));
    return entry;
}

// The connection keeps its own copy of stage, so whatever it refers to must outlive the card. It
// must hold a callable, as it is called on each click.
QWidget* orphanGroupCard(const OrphanGroup& group, const Theme& theme, const std::function<void()>& stage,
                         QWidget* parent)
{
    const auto bytes = ApplicationsTab::bytes;
    auto* card = new QVCard(16, std::nullopt, parent);
    auto* lines = card->contentLayout();
    lines->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* title = rowLabel(PlainText::name(group.title), Fonts::qvHeadline(), theme.ink, card);
    title->setWordWrap(true);
    names->addWidget(title);
    if (group.bundleID) {
        auto* identifier = rowLabel(PlainText::name(*group.bundleID), Fonts::qvCaption(), theme.muted, card);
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
    head->addWidget(rowLabel(bytes(groupTotal), semibold, theme.ink, card), 0, Qt::AlignTop);
    lines->addLayout(head);
    // With no known date the line is left out.
    if (const std::optional<QDateTime> newest = group.newestModified()) {
        lines->addWidget(rowLabel(QStringLiteral("Last changed ") + DateFormat::relative(newest), Fonts::qvCaption(),
                               theme.muted, card));
    }
    for (const OrphanLeftover& item : group.items) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->setContentsMargins(0, 1, 0, 1);
        auto* category = rowLabel(item.category, Fonts::qvCaption(), theme.muted, card);
        // The fixed width lines the file names up in a column across the rows.
        category->setFixedWidth(128);
        category->setWordWrap(true);
        row->addWidget(category);
        // Shows the last path part, "Cache" for "/a/b/Cache", with the full path in the tooltip.
        // The colour is passed as a Theme member, not as a value like in the labels around it.
        auto* file = new ElidingLabel(item.path.section('/', -1), Fonts::qvBody(), &Theme::ink, Qt::ElideMiddle, card);
        file->setToolTip(PlainText::nameToolTip(item.path));
        row->addWidget(file, 1);
        row->addSpacing(8);
        row->addWidget(rowLabel(bytes(item.size), Fonts::qvBody(), theme.ink, card));
        row->addWidget(revealButton(item.path, theme, card));
        lines->addLayout(row);
    }
    // One button stages the whole group, and its text is made from the number of items.
    auto* stageButton = new QVSecondaryButton(ApplicationsTab::stageButtonText(int(group.items.size())), true, card);
    stageButton->setSymbol(QStringLiteral("tray.and.arrow.down"));
    stageButton->setObjectName(QStringLiteral("stageOrphans"));
    QObject::connect(stageButton, &QPushButton::clicked, card, stage);
    lines->addWidget(stageButton);
    return card;
}

} // namespace qv
