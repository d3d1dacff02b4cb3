#pragma once
// The "Export scan records" sheet: explains what an export holds, lets the
// user choose CSV or JSON, asks for a file with a save panel that never
// offers to replace a file (an existing name asks for another one: exports
// never replace), runs the export on a worker with a live record count and a
// cancel button, and shows the outcome. Several exports can be made in a row.
//
//   auto* sheet = new ScanExportSheet(*appState.scan(), parent);
//   sheet->open();
//
// Built on the application model, each export is one of the model's active
// file operations while it runs (quitting is refused meanwhile) and closing
// the sheet sets the model's showScanExport back to false. While exporting,
// Escape and the left button cancel the export, and the sheet cannot be
// closed. The save panel is replaceable so tests never show a native dialog.

#include "core/history/ScanExport.hpp"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace qv {

class AppState;
class ScanExportController;

class ScanExportSheet : public QDialog {
    Q_OBJECT
public:
    // Returns the chosen path, nothing when the panel is cancelled.
    using Chooser = std::function<std::optional<QString>(QWidget* parent, ScanExport::Format format)>;

    explicit ScanExportSheet(const ScanResult& scan, QWidget* parent = nullptr);
    // The same, tied to the application model (see the top of this file).
    ScanExportSheet(AppState& app, const ScanResult& scan, QWidget* parent = nullptr);
    ~ScanExportSheet() override;

    ScanExportController& controller() { return *controller_; }
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }
    ScanExport::Format format() const;
    void setFormat(ScanExport::Format format);
    // Opens the panel and starts the export (the "Save export…" button).
    void save();

    // The system save panel: proposes the format's default name and refuses
    // an existing file with a note to choose another name.
    static std::optional<QString> chooseDestination(QWidget* parent, ScanExport::Format format);
    // The alert the panel's choice of an existing file gets (owned by the
    // caller, not yet shown).
    static QMessageBox* existingFileAlert(const QString& fileName, QWidget* parent);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();

    ScanExportController* controller_;
    Chooser chooser_;
    QComboBox* format_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* leftButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

} // namespace qv
