#pragma once
// The "Local Snapshots" sheet: runs the local snapshot inventory when it
// opens and on Refresh and shows one card per reported snapshot. It offers no
// action on a snapshot. Only the newest run's result is applied; closing the
// sheet cancels a run (see ReportSheet). GUI thread only.

#include "core/managed/SnapshotInventory.hpp"

#include "ui/managed/ReportSheet.hpp"

#include <functional>
#include <optional>
#include <stop_token>

namespace qv {

class SnapshotInventoryView : public ReportSheet {
    Q_OBJECT
public:
    using Reader = std::function<SnapshotInventory::Report(std::stop_token)>;

    explicit SnapshotInventoryView(QWidget* parent = nullptr, Reader reader = {});

    void openSnapshotTool();

    const std::optional<SnapshotInventory::Report>& report() const { return report_; }

private:
    void startRead() override;
    void showResults(QVBoxLayout* results, QWidget* host) override;

    Reader reader_;
    std::optional<SnapshotInventory::Report> report_;
};

} // namespace qv
