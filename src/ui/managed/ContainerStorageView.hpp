#pragma once
// The Containers & Volumes sheet: reads the container inventory when it is
// shown and on Refresh, shows one box per engine, points out names found in
// more than one engine, and offers the redacted report (counts and sizes
// only), which can be saved as a text file.
//
// The reading runs on a worker thread; Refresh or closing the sheet cancels a
// reading still running, and only a reading that finished uncancelled
// replaces what is shown. GUI thread only.

#include "core/foundation/LatestRun.hpp"
#include "core/managed/ContainerInventory.hpp"

#include "ui/managed/SheetParts.hpp"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qv {

class ContainerStorageView : public QDialog {
    Q_OBJECT
public:
    using Reader = std::function<QList<EngineObservation>(std::stop_token)>;
    // Asks where to save; empty for a cancelled panel. Tests replace it.
    using SavePanel = std::function<QString(QWidget* parent)>;

    explicit ContainerStorageView(QWidget* parent = nullptr, Reader reader = {}, SavePanel savePanel = {});

    void reload();
    void showReport();

    bool isLoading() const { return loading_; }
    const QList<EngineObservation>& observations() const { return observations_; }
    const std::optional<QString>& exportError() const { return exportError_; }

    // Writes the report atomically, 0600 from creation; an existing file is
    // replaced only when `replace` (the user confirmed it in the panel).
    static bool saveReport(const QString& path, const QString& text, bool replace, QString* error);

signals:
    void loaded();

private:
    void rebuild();

    Reader reader_;
    SavePanel savePanel_;
    LatestRun run_;
    QList<EngineObservation> observations_;
    bool loading_ = true;
    std::optional<QString> exportError_;

    QPushButton* refresh_ = nullptr;
    QWidget* progress_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPushButton* reportButton_ = nullptr;
};

} // namespace qv
