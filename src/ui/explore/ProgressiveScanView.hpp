#pragma once
// The live state of a running scan, and the frozen state after it was
// cancelled: a header (spinner, "Mapping your files…" / "Scan cancelled",
// and the buttons), the running counts with the elapsed time, and one row
// per top-level total measured so far with a bar of its share of everything
// measured. The scanner delivers at most 60 totals, largest first; they are
// shown in the order given.
//
// The view keeps no timer: the caller calls setState with every progress
// delivery, and the elapsed time is taken at that moment (or fixed at the
// cancel time once stoppedAt is set).

#include "core/scan/ScanModels.hpp"

#include <QDateTime>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qv {

class BusyIndicator;

class ProgressiveScanView : public QWidget {
    Q_OBJECT
public:
    explicit ProgressiveScanView(QWidget* parent = nullptr);

    // isScanning decides the header; shown is the progress record to show
    // (the running one, else the cancelled one), if any.
    void setState(bool isScanning, const std::optional<ScanProgress>& shown);
    // The clock used for the elapsed time of a running scan (tests).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // "⟨files⟩ files · ⟨bytes⟩ measured · ⟨elapsed⟩"
    static QString measurementsText(const ScanProgress& progress, const QDateTime& now);
    // "⟨files⟩ files, ⟨bytes⟩ measured. Elapsed time ⟨elapsed⟩."
    static QString measurementsAccessibleValue(const ScanProgress& progress, const QDateTime& now);
    static double elapsedSeconds(const ScanProgress& progress, const QDateTime& now);
    // A row's bar: value = allocated, total = max(bytesSeen, allocated, 1).
    static double barFraction(qint64 allocated, qint64 bytesSeen);

    QString titleText() const;
    QString explanationText() const;
    // Empty when no progress record is shown.
    QString measurementsLabelText() const;
    int rowCount() const;
    // Each shown row: the name as drawn, the size text and where the size
    // lies in the view.
    struct RowShown {
        QString name;
        QString size;
        QRect sizeRect;
    };
    std::vector<RowShown> rowsShown() const;
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* scanAgainButton() const { return scanAgain_; }
    QPushButton* dismissButton() const { return dismiss_; }

signals:
    void cancelScan();
    void scanAgain();
    void dismiss();

private:
    BusyIndicator* spinner_;
    QLabel* title_;
    QPushButton* cancel_;
    QPushButton* scanAgain_;
    QPushButton* dismiss_;
    QLabel* measurements_;
    QLabel* explanation_;
    QWidget* listArea_;
    QVBoxLayout* rowsLayout_;
    std::vector<QWidget*> rows_;
    std::function<QDateTime()> clock_;
};

} // namespace qv
