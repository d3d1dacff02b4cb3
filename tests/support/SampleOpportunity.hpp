#pragma once
// A build-products review opportunity over chosen paths, for tests of its
// staging: the paths in `measured` carry the scan's size, the others none.

#include "core/opportunities/QuickWin.hpp"

#include <QHash>
#include <QStringList>
#include <QUuid>

namespace qvtest {

inline qv::QuickWin buildProductsOpportunity(const QStringList& paths, const QHash<QString, qint64>& measured)
{
    qv::QuickWin w;
    w.id = QUuid::createUuid();
    w.title = "Derived Data";
    w.detail = "Build products.";
    w.evidence = "Last built a month ago.";
    w.rebuildCost = "Rebuilt on the next build.";
    w.paths = paths;
    for (const QString& path : paths) {
        if (!measured.contains(path)) {
            continue;
        }
        qv::QuickWinItem item;
        item.path = path;
        item.name = path.section('/', -1);
        item.allocatedSize = measured.value(path);
        w.items.push_back(item);
        w.size += item.allocatedSize;
    }
    w.itemCount = qint64(w.items.size());
    return w;
}

} // namespace qvtest
