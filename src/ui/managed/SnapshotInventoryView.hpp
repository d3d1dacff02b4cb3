#pragma once
// The "Local Snapshots" sheet: runs the local snapshot inventory when it
// opens and on Refresh and shows one card per reported snapshot. It offers no
// action on a snapshot. Only the newest run's result is applied; closing the
// sheet cancels a run. GUI thread only.

#include "core/foundation/LatestRun.hpp"
#include "core/managed/SnapshotInventory.hpp"

#include "ui/managed/SheetParts.hpp"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QPushButton;
class QVBoxLayout;
class QLabel;

namespace qv {

class SnapshotInventoryView : public QDialog {
    Q_OBJECT
public:
    using Reader = std::function<SnapshotInventory::Report(std::stop_token)>;

    explicit SnapshotInventoryView(QWidget* parent = nullptr, Reader reader = {});

    void reload();
    void openSnapshotTool();

    bool isLoading() const { return loading_; }
    const std::optional<SnapshotInventory::Report>& report() const { return report_; }

signals:
    void loaded();

private:
    void rebuild();

    Reader reader_;
    LatestRun run_;
    bool loading_ = true;
    std::optional<SnapshotInventory::Report> report_;
    std::optional<QString> actionIssue_;

    QVBoxLayout* results_ = nullptr;
    QLabel* actionIssueLabel_ = nullptr;
    QPushButton* refresh_ = nullptr;
};

} // namespace qv
