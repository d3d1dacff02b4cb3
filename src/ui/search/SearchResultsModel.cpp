/*
 * Holds a copy of the search hits for a list view and paints each of them as a two-line row. The
 * model hands the delegate the whole hit through HitRole, and the delegate takes name, folder,
 * size and symbol from it. The highlighted row is found by comparing paths with the one set on the
 * delegate, not through the view's own selection state, so the owner has to keep the two in step
 * and repaint the view.
 */
#include "ui/search/SearchResultsModel.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace qv {

SearchResultsModel::SearchResultsModel(QObject* parent) : QAbstractListModel(parent) {}

void SearchResultsModel::setHits(const std::vector<SearchHit>& hits)
{
    // The swap must happen between the two reset calls, so that attached views drop their old
    // indexes before they read the new rows.
    beginResetModel();
    hits_ = hits;
    endResetModel();
}

int SearchResultsModel::rowOf(const QString& path) const
{
    // A linear search from the top, which is why the first of several hits with the same path
    // wins.
    for (std::size_t i = 0; i < hits_.size(); ++i) {
        if (hits_[i].path == path) {
            return int(i);
        }
    }
    return -1;
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children: a valid parent stands for a row, and a row has zero rows below it.
    return parent.isValid() ? 0 : int(hits_.size());
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(hits_.size())) {
        return {};
    }
    const SearchHit& hit = hits_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return PlainText::name(hit.name);
    case Qt::AccessibleTextRole:
        // Screen readers get the name and the full path, as the visible text alone does not tell
        // apart equal names in different folders.
        return hit.name + QStringLiteral(", ") + hit.path;
    case Qt::ToolTipRole:
        return PlainText::nameToolTip(hit.path);
    case PathRole:
        return hit.path;
    case HitRole:
        return QVariant::fromValue(hit);
    default:
        return {};
    }
}

SearchRowDelegate::SearchRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QString SearchRowDelegate::parentPath(const QString& path)
{
    // "/home/a/x.txt" gives "/home/a". In "/etc" the only slash is at 0, and cutting there would
    // leave nothing, so the root is returned. A text without a slash has no parent and gives an
    // empty string.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QString();
    }
    if (slash == 0) {
        return QStringLiteral("/");
    }
    return path.left(slash);
}

QSize SearchRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics name(Fonts::qvBody());
    const QFontMetrics place(Fonts::qvCaption());
    // Depends on fonts only, not on the hit, so all rows are equally high. With font heights 17
    // and 14 a row is 6 + 17 + 1 + 14 + 6 = 44. The paddings must match those used in paint().
    return QSize(option.rect.width(), 6 + name.height() + 1 + place.height() + 6);
}

void SearchRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SearchHit hit = index.data(SearchResultsModel::HitRole).value<SearchHit>();
    const Theme theme = ThemeEnvironment::theme(option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRectF row = QRectF(option.rect);
    if (!selectedPath_.isEmpty() && hit.path == selectedPath_) {
        QPainterPath background;
        background.addRoundedRect(row, 7, 7);
        painter->fillPath(background, theme.cardAlt);
    }

    const QRectF content = row.adjusted(10, 6, -10, -6);
    // The symbol's 16-pixel box is centred on the row and drawn 2 pixels smaller on each side, so
    // 12 by 12.
    const QRectF icon(content.left(), content.center().y() - 8, 16, 16);
    Symbols::paint(*painter, hit.isDirectory ? QStringLiteral("folder") : QStringLiteral("doc"),
                   icon.adjusted(2, 2, -2, -2), theme.faint);

    const QFont sizeFont = Fonts::monospaced(12);
    const QString sizeText = ByteFormat::string(hit.size);
    const QFontMetricsF sizeMetrics(sizeFont);
    // The size is measured first because it is never shortened; the name and the folder get what
    // is left.
    const qreal sizeWidth = sizeMetrics.horizontalAdvance(sizeText);
    const QRectF sizeRect(content.right() - sizeWidth, content.top(), sizeWidth, content.height());
    painter->setFont(sizeFont);
    painter->setPen(theme.muted);
    painter->drawText(sizeRect, Qt::AlignRight | Qt::AlignVCenter, sizeText);

    const qreal textLeft = icon.right() + 10;
    // In a row 300 wide starting at 0, the text starts at 10 + 16 + 10 = 36. A size 50 wide starts
    // at 240, which leaves 240 - 8 - 36 = 196. In a very narrow row the result would be negative,
    // hence the lower bound of 0.
    const qreal textWidth = std::max<qreal>(0, sizeRect.left() - 8 - textLeft);
    const QFont nameFont = Fonts::qvBody();
    const QFont placeFont = Fonts::qvCaption();
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF placeMetrics(placeFont);
    const qreal blockHeight = nameMetrics.height() + 1 + placeMetrics.height();
    const qreal top = content.center().y() - blockHeight / 2;

    painter->setFont(nameFont);
    painter->setPen(theme.ink);
    painter->drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(FileNameCodec::displayable(hit.name), Qt::ElideRight, textWidth));
    painter->setFont(placeFont);
    painter->setPen(theme.faintText);
    // The folder is cut in the middle, which keeps both the start of the path and its nearest
    // folders readable; the name above loses its end instead.
    painter->drawText(QRectF(textLeft, top + nameMetrics.height() + 1, textWidth, placeMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      placeMetrics.elidedText(FileNameCodec::displayable(parentPath(hit.path)), Qt::ElideMiddle, textWidth));
    painter->restore();
}

} // namespace qv
