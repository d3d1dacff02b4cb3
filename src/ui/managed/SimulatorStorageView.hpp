#pragma once
// The "Simulator Storage" sheet: the attached simulator runtime images,
// counted once per backing file, with their measured allocation, apart from
// the scan. It offers no way to delete, stage or detach anything. Closing or
// refreshing cancels a running discovery; only the newest result is applied
// (see ReportSheet). GUI thread only.

#include "core/managed/SimulatorStorageReport.hpp"

#include "ui/managed/ReportSheet.hpp"

#include <functional>
#include <optional>
#include <stop_token>

namespace qv {

class SimulatorStorageView : public ReportSheet {
    Q_OBJECT
public:
    using Reader = std::function<SimulatorStorage::Report(std::stop_token)>;

    SimulatorStorageView(std::optional<QString> scanRoot, QWidget* parent = nullptr, Reader reader = {});

    void openXcode();

    const std::optional<SimulatorStorage::Report>& report() const { return report_; }

private:
    void startRead() override;
    void showResults(QVBoxLayout* results, QWidget* host) override;

    std::optional<QString> scanRoot_;
    Reader reader_;
    std::optional<SimulatorStorage::Report> report_;
};

} // namespace qv
