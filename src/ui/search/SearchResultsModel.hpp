#pragma once
// The rows of the search list: one per hit of the search model, in its order,
// and the delegate that paints a row (symbol, name over parent folder,
// size). Rows are built from the hit's values alone; nothing touches a file.

#include "core/search/SearchHit.hpp"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace qv {

class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1, HitRole };

    explicit SearchResultsModel(QObject* parent = nullptr);

    // Replaces every row (the model's results arrive whole).
    void setHits(const std::vector<SearchHit>& hits);
    const std::vector<SearchHit>& hits() const { return hits_; }
    // The row of the first hit with this path, or -1.
    int rowOf(const QString& path) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<SearchHit> hits_;
};

// Paints a row: 6 above and below, 10 at the sides, 10 between parts;
// a cardAlt rounded rectangle (radius 7) behind the selected row.
class SearchRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SearchRowDelegate(QObject* parent = nullptr);

    // The path whose row is drawn selected (empty: none).
    void setSelectedPath(const QString& path) { selectedPath_ = path; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The parent folder shown under the name: the path without its last component.
    static QString parentPath(const QString& path);

private:
    QString selectedPath_;
};

} // namespace qv
