#pragma once
// The "Simulator Storage" sheet: the attached simulator runtime images,
// counted once per backing file, with their measured allocation, apart from
// the scan. It offers no way to delete, stage or detach anything. Closing or
// refreshing cancels a running discovery; only the newest result is applied.
// GUI thread only.

#include "core/foundation/LatestRun.hpp"
#include "core/managed/SimulatorStorageReport.hpp"

#include "ui/managed/SheetParts.hpp"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qv {

class SimulatorStorageView : public QDialog {
    Q_OBJECT
public:
    using Reader = std::function<SimulatorStorage::Report(std::stop_token)>;

    SimulatorStorageView(std::optional<QString> scanRoot, QWidget* parent = nullptr, Reader reader = {});

    void reload();
    void openXcode();

    bool isLoading() const { return loading_; }
    const std::optional<SimulatorStorage::Report>& report() const { return report_; }

signals:
    void loaded();

private:
    void rebuild();

    std::optional<QString> scanRoot_;
    Reader reader_;
    LatestRun run_;
    bool loading_ = true;
    std::optional<SimulatorStorage::Report> report_;
    std::optional<QString> actionMessage_;

    QVBoxLayout* state_ = nullptr;
    QLabel* actionLabel_ = nullptr;
    QPushButton* refresh_ = nullptr;
};

} // namespace qv
