#pragma once
// The comparison dashboard inside a Saved Comparisons card: the two dates,
// the measured total change (or the partial-coverage notice), the kind
// filter and the largest folder changes, one row each. It only displays; its
// one effect is setting the screen's kind filter.

#include "core/comparison/ScanSnapshot.hpp"
#include "core/comparison/SnapshotComparison.hpp"

#include <QWidget>

#include <functional>
#include <optional>

namespace qv {

class ComparisonDashboard : public QWidget {
    Q_OBJECT
public:
    ComparisonDashboard(const SnapshotComparison& comparison, const ScanSnapshot& baseline,
                        const ScanSnapshot& current, std::optional<FolderChangeKind> selectedKind,
                        std::function<void(std::optional<FolderChangeKind>)> select, QWidget* parent = nullptr);
};

} // namespace qv
