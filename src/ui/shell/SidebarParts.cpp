/*
 * Builds and paints the pieces the sidebar column is stacked from: clickable rows, a colour dot,
 * section headers and label-and-value rows. The clickable rows are buttons without child widgets:
 * they measure their text with the same fonts they paint it with, so a change to a font or gap in
 * paintEvent has to be matched in the size functions. Candidate rows and section headers have a
 * height that depends on their width; they pick a side-by-side or a stacked arrangement for that
 * width, and ask the parent layout for a new height when the one they got does not match. The free
 * functions at the end assemble plain widgets from labels and layouts, owned by the parent passed
 * in.
 */
#include "ui/shell/SidebarParts.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"
#include "ui/shell/Sidebar.hpp"
#include "ui/theme/KeyboardFocus.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::SidebarParts {

SidebarRow::SidebarRow(const QString& symbol, const QString& title, Role color, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), color_(std::move(color))
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab, as every control here; a click leaves no ring.
    setFocusPolicy(Qt::TabFocus);
    // The row paints its focus ring itself, as the last step of paintEvent.
    KeyboardFocus::drawsOwnRing(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is taken once, here, so text_, symbol_ and the fonts behind sizeHint() have to be
    // usable by this point in the constructor.
    setMinimumHeight(sizeHint().height());
}

void SidebarRow::setSelected(bool selected)
{
    // Painting reads selected_, while the checked state carries the same fact to the button.
    // setCheckable comes first because QAbstractButton ignores setChecked on a button that is not
    // checkable.
    selected_ = selected;
    setCheckable(true);
    setChecked(selected);
}

QSize SidebarRow::sizeHint() const
{
    const QFontMetrics metrics(font(selected_));
    // The taller of the 16-pixel icon and the text line, plus the 9 pixels that paintEvent leaves
    // above and below. A 15-pixel font gives 16 + 18 = 34, a 20-pixel one 20 + 18 = 38.
    return QSize(120, qMax(16, metrics.height()) + 18);
}

QSize SidebarRow::minimumSizeHint() const
{
    // Measured in the semibold face whether or not the row is selected, so selecting a row does
    // not change the width it asks for.
    const int title = QFontMetrics(font(true)).horizontalAdvance(text());
    return QSize(kInset + kIconRoom + title + trailingRoom() + kInset, sizeHint().height());
}

QFont SidebarRow::font(bool semibold) { return Fonts::system(13, semibold ? QFont::DemiBold : QFont::Normal); }

QFont SidebarRow::trailingFont() { return Fonts::monospaced(12); }

int SidebarRow::trailingRoom() const
{
    // Without trailing text the gap is dropped as well, so the title gets the full width.
    // minimumSizeHint and paintEvent both use this value, which keeps the reserved room and the
    // painted room equal.
    return trailing_.isEmpty() ? 0 : kTrailingGap + QFontMetrics(trailingFont()).horizontalAdvance(trailing_);
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        // The opacity stays on the painter, so it fades the background, icon, title and trailing
        // text that follow.
        painter.setOpacity(0.45);
    }
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Drawing::withOpacity(theme.accent, 0.18));
        painter.drawPath(Drawing::roundedRect(QRectF(rect()), 8));
    }
    const QColor color = selected_ ? theme.ink : color_(theme);
    // In a 34-pixel row this spans y 9 to 25 with its centre at 17, so the 16-pixel icon, placed 8
    // above the centre, fills it exactly.
    const QRectF inner = QRectF(rect()).adjusted(kInset, 9, -kInset, -9);
    Symbols::paint(painter, symbol_, QRectF(inner.left(), inner.center().y() - 8, 16, 16), color);
    painter.setFont(font(selected_));
    painter.setPen(color);
    QRectF textRect = inner.adjusted(kIconRoom, 0, 0, 0);
    if (!trailing_.isEmpty()) {
        // The trailing text has its own font and colour; save and restore bring back the title's,
        // which the drawing and eliding below depend on.
        painter.save();
        painter.setFont(trailingFont());
        painter.setPen(theme.muted);
        painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, trailing_);
        painter.restore();
        // The title gives way first: it is elided to what remains left of the trailing text, which
        // is drawn whole.
        textRect.setRight(textRect.right() - trailingRoom());
    }
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
    if (hasFocus()) {
        KeyboardFocus::paintRing(painter, QRectF(rect()), 8, theme);
    }
}

RecentRow::RecentRow(const QString& symbol, const QString& name, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol)
{
    // The button keeps the name as it was given; it is made displayable at paint time, so text()
    // still returns the original.
    setText(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    KeyboardFocus::drawsOwnRing(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With this policy Qt emits customContextMenuRequested, and whoever creates the row connects
    // to it to open the menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setMinimumHeight(sizeHint().height());
}

QSize RecentRow::sizeHint() const { return QSize(120, QFontMetrics(Fonts::qvBody()).height() + 2); }

void RecentRow::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal mid = height() / 2.0;
    Symbols::paint(painter, symbol_, QRectF(0, mid - 6, 12, 12), theme.faint);
    painter.setFont(Fonts::qvBody());
    painter.setPen(theme.muted);
    // The text starts at 19: the 12-pixel icon and a gap of 7.
    const QRectF textRect(19, 0, width() - 19, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(FileNameCodec::displayable(text()), Qt::ElideRight,
                                                      int(textRect.width())));
    if (hasFocus()) {
        KeyboardFocus::paintRing(painter, QRectF(rect()), 4, theme);
    }
}

CandidateRow::CandidateRow(const QuickWin& win, QWidget* parent) : QAbstractButton(parent), win_(win)
{
    setText(win.title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    KeyboardFocus::drawsOwnRing(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // setSizePolicy copies the policy, so the flag has to be set before it. Without it a layout
    // would not consult heightForWidth and wrapped titles would get too little height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The size and count are painted rather than held in child labels, so the name spells them
    // out; the button's text alone would give just the title.
    setAccessibleName(QStringLiteral("Review ") + win.title + QStringLiteral(", ") + ByteFormat::string(win.size) +
                      QStringLiteral(", ") +
                      CountFormat::counted(win.itemCount, QStringLiteral("item"), QStringLiteral("items")));
    setAccessibleDescription(
        QStringLiteral("Shows the evidence and rebuild cost before you choose whether to stage these items."));
}

int CandidateRow::heightForWidth(int width) const
{
    const Layout layout = layoutAt(width);
    // Title lines, 1 pixel, the count line, and 4 spare pixels that centring in paintEvent splits
    // into 2 above and 2 below. Two 16-pixel title lines over a 15-pixel count line come to 32 + 1
    // + 15 + 4 = 52, unless kMinimumHeight is larger.
    return std::max(kMinimumHeight, int(layout.title.size()) * lineHeight() + 1 + countLineHeight(layout) + 4);
}

QString CandidateRow::countText() const { return Sidebar::itemCountText(win_.itemCount); }

void CandidateRow::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // A new width can change the number of title lines. Asking only on a mismatch avoids
    // invalidating the parent layout on every resize.
    if (height() != heightForWidth(width())) {
        updateGeometry();
    }
}

void CandidateRow::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, (height() - 28) / 2.0, 28, 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Drawing::withOpacity(theme.accent, 0.12));
    painter.drawPath(Drawing::roundedRect(tile, 8));
    Symbols::paint(painter, win_.systemImage, tile.adjusted(8, 8, -8, -8), theme.accentDeep);

    const QRectF chevron(width() - 8, height() / 2.0 - 5, 7, 10);
    Symbols::paint(painter, QStringLiteral("chevron.right"), chevron, theme.faint, 1.2);

    const Layout layout = layoutAt(width());
    const QFont body = Fonts::qvBody();
    const QFont cap = Fonts::qvCaption();
    const int countHeight = countLineHeight(layout);
    // The same sum as in heightForWidth without its 4 spare pixels; the two have to change
    // together or the text block no longer fits its row.
    const qreal textHeight = layout.title.size() * lineHeight() + 1 + countHeight;
    qreal top = (height() - textHeight) / 2.0;
    painter.setFont(body);
    painter.setPen(theme.ink);
    for (const QString& line : layout.title) {
        painter.drawText(QRectF(kTextLeft, top, layout.room, lineHeight()), Qt::AlignLeft | Qt::AlignVCenter, line);
        top += lineHeight();
    }
    const QRectF countLine(kTextLeft, top + 1, layout.room, countHeight);

    const QString size = ByteFormat::string(win_.size);
    const int sizeWidth = this->sizeWidth();
    // Stacked, the size sits at the right end of the count line, under the title; otherwise it is
    // centred on the whole row, just left of the chevron.
    const QRectF sizeRect = layout.stacked
        ? QRectF(countLine.right() - sizeWidth, countLine.top(), sizeWidth, countLine.height())
        : QRectF(chevron.left() - kChevronGap - sizeWidth, 0, sizeWidth, height());
    painter.setFont(sizeFont());
    painter.drawText(sizeRect, Qt::AlignRight | Qt::AlignVCenter, size);

    painter.setFont(cap);
    painter.setPen(theme.faintText);
    // Only a stacked count shares its line with the size and must leave room for it; beside the
    // size, layout.room already excludes that width.
    const qreal countRoom = layout.stacked ? layout.room - sizeWidth - kSizeGap : layout.room;
    painter.drawText(QRectF(countLine.left(), countLine.top(), countRoom, countLine.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(countText(), Qt::ElideRight, int(countRoom)));
    if (hasFocus()) {
        KeyboardFocus::paintRing(painter, QRectF(rect()), 8, theme);
    }
}

QFont CandidateRow::sizeFont() { return Fonts::monospaced(12.5, QFont::Medium); }

int CandidateRow::sizeWidth() const
{
    return QFontMetrics(sizeFont()).horizontalAdvance(ByteFormat::string(win_.size));
}

int CandidateRow::lineHeight() { return QFontMetrics(Fonts::qvBody()).height(); }

int CandidateRow::countLineHeight(const Layout& layout)
{
    const int caption = QFontMetrics(Fonts::qvCaption()).height();
    // A stacked count line also holds the size, whose font may be taller than the caption.
    return layout.stacked ? std::max(caption, QFontMetrics(sizeFont()).height()) : caption;
}

CandidateRow::Layout CandidateRow::layoutAt(int width) const
{
    // Both widths are clamped at 0, so a very narrow row yields empty room rather than a negative
    // width. With 180 pixels to the chevron and 58 for the size and its gap, 122 remain beside the
    // size: a 120-pixel title stays on one line there. A 150-pixel title goes stacked and gets the
    // full 180, so a stacked title can still be a single line.
    const qreal toChevron = std::max(0, width - kChevronRoom - kChevronGap - kTextLeft);
    const qreal beside = std::max<qreal>(0, toChevron - sizeWidth() - kSizeGap);
    if (QFontMetricsF(Fonts::qvBody()).horizontalAdvance(win_.title) <= beside) {
        return {{win_.title}, false, beside};
    }
    return {Drawing::wrappedLines(win_.title, Fonts::qvBody(), toChevron), true, toChevron};
}

Dot::Dot(QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(7, 7); }

void Dot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
}

SectionHeader::SectionHeader(const QString& title, const QString& trailing, const QString& trailingName,
                             const QFont& font, Role color, QWidget* parent)
    : QWidget(parent)
{
    // The two labels are in no layout; resizeEvent places them by hand, and heightForWidth has to
    // predict the same arrangement.
    title_ = sectionLabel(title, this);
    trailing_ = wrappingLabel(trailing, font, std::move(color), this);
    trailing_->setObjectName(trailingName);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int SectionHeader::heightForWidth(int width) const
{
    const int titleHeight = title_->sizeHint().height();
    if (fitsBeside(width)) {
        // The trailing text is measured at its one-line width; resizeEvent gives it at least that
        // much whenever fitsBeside holds.
        return std::max(titleHeight, trailing_->heightForWidth(trailingWidth()));
    }
    return titleHeight + kGap + trailing_->heightForWidth(width);
}

QSize SectionHeader::sizeHint() const
{
    // Exactly the width at which fitsBeside becomes true, so the preferred size is the
    // side-by-side arrangement.
    const int width = title_->sizeHint().width() + kGap + trailingWidth();
    return {width, heightForWidth(width)};
}

QSize SectionHeader::minimumSizeHint() const
{
    // The title alone sets the minimum, since the trailing text can move below it and wrap.
    return {title_->minimumSizeHint().width(), title_->sizeHint().height()};
}

void SectionHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize titleSize = title_->sizeHint();
    if (fitsBeside(width())) {
        const int line = height();
        title_->setGeometry(0, (line - titleSize.height()) / 2, titleSize.width(), titleSize.height());
        trailing_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // All that the title and gap leave over: in a 200-pixel header where they take 70, the
        // trailing label starts at 70 and is 130 wide, with its text aligned to the right edge.
        const int room = width() - titleSize.width() - kGap;
        trailing_->setGeometry(width() - room, 0, room, line);
    } else {
        title_->setGeometry(0, 0, std::min(titleSize.width(), width()), titleSize.height());
        trailing_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        trailing_->setGeometry(0, titleSize.height() + kGap, width(), trailing_->heightForWidth(width()));
    }
    // Switching between the arrangements, or wrapping onto another line, changes the height
    // needed, so the parent layout is asked again.
    if (height() != heightForWidth(width())) {
        updateGeometry();
    }
}

int SectionHeader::trailingWidth() const
{
    const QMargins m = trailing_->contentsMargins();
    // The spare pixel covers rounding in the measured advance; a label even slightly too narrow
    // would wrap its last word.
    return QFontMetrics(trailing_->font()).horizontalAdvance(trailing_->text()) + 1 + m.left() + m.right();
}

bool SectionHeader::fitsBeside(int width) const
{
    return title_->sizeHint().width() + kGap + trailingWidth() <= width;
}

QWidget* column(QWidget* parent, int spacing, QVBoxLayout** layout)
{
    // The new layout belongs to the widget and is handed back through the pointer for the caller
    // to fill. The pointer is written unconditionally, so it must not be null.
    auto* widget = new QWidget(parent);
    auto* box = new QVBoxLayout(widget);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    *layout = box;
    return widget;
}

QWidget* namedSectionHeader(const QString& title, const QString& name, QWidget* parent, const QString& nameLabel)
{
    auto* row = new QWidget(parent);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(sectionLabel(title, row));
    auto* label = new ElidingLabel(name, Fonts::qvCaption(), &Theme::faintText, Qt::ElideRight, row);
    label->setObjectName(nameLabel);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch gives the name all the width the title leaves; a longer name is elided on its
    // one line, where SectionHeader would move its trailing text below.
    box->addWidget(label, 1);
    return row;
}

QWidget* storageRow(const QString& label, const QString& value, Role color, QWidget* parent)
{
    auto* row = new QWidget(parent);
    // The object name contains the label, so a "Free" row is found as "storageRow.Free" and
    // rewording a label renames its row. The value label has the same name in every row and has to
    // be looked up through its row.
    row->setObjectName(QStringLiteral("storageRow.") + label);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new ThemedLabel(label, Fonts::qvBody(), &Theme::muted, row));
    auto* text = new ElidingLabel(value, Fonts::monospaced(13, QFont::Medium), std::move(color), Qt::ElideRight, row);
    text->setObjectName(QStringLiteral("value"));
    text->setMinimumScale(0.85);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->addWidget(text, 1);
    return row;
}

} // namespace qv::SidebarParts
