#pragma once
// The support-report sheet: the exact JSON of one report (a snapshot taken
// when the sheet opens) and a save button. Nothing is sent anywhere. A
// window-modal dialog of 570 × 440; GUI thread.

#include "core/diagnostics/SupportReport.hpp"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;

namespace qv {

class SupportReportSheet : public QDialog {
    Q_OBJECT
public:
    SupportReportSheet(SupportReport report, QWidget* parent = nullptr);

    // Asks where to save; nothing when the user cancels. Tests replace it.
    std::function<std::optional<QString>()> choosePath;

    const SupportReport& report() const { return report_; }
    QString previewText() const;
    // The outcome line of the last save; empty before the first.
    QString feedback() const;

    void save();

private:
    SupportReport report_;
    QPlainTextEdit* preview_;
    QLabel* feedback_;
};

} // namespace qv
