#pragma once
// The flow of the export sheet: one export at a time of the sheet's own copy
// of a scan (its retention token keeps the index alive while the sheet is
// open), run on a worker of its own, with a stop the user can ask for and the
// outcome as the sheet's message.
//
//   ScanExportController controller(scan);
//   controller.setOperationHooks(add, remove);   // the model's active file operations
//   controller.start("/home/me/Quorvane-scan.csv", ScanExport::Format::csv);
//   // … changed() until !working(); message() tells the outcome
//
// States: idle (message of the previous export, if any) → working (message
// cleared, rowsWritten rising) → idle. cancel() only asks: the outcome
// arrives when the worker has stopped. Main thread only; destruction stops a
// running export and waits for it.

#include "core/history/ScanExport.hpp"

#include <QObject>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace qv {

class ScanExportController : public QObject {
    Q_OBJECT
public:
    using OperationHook = std::function<void(const QUuid&)>;

    explicit ScanExportController(ScanResult scan, QObject* parent = nullptr);
    ~ScanExportController() override;

    const ScanResult& scan() const { return scan_; }
    bool hasIndex() const { return scan_.indexPath.has_value(); }

    // Called with a fresh id when an export starts and with the same id when
    // it ends, whatever the outcome.
    void setOperationHooks(OperationHook began, OperationHook ended);
    // Tests lower the byte cap.
    void setByteCap(qint64 bytes) { byteCap_ = bytes; }

    // Starts exporting to destination; ignored while working.
    void start(const QString& destination, ScanExport::Format format);
    void cancel();

    bool working() const { return working_; }
    qint64 rowsWritten() const { return rowsWritten_; }
    std::optional<QString> message() const { return message_; }

    // The sheet's text for an outcome: "Saved 1,234 records." and friends.
    static QString successMessage(const ScanExportReport& report);
    static QString cancelledMessage();
    static QString failureMessage(const QString& description);

signals:
    void changed();
    void finished();

private:
    void finish(std::optional<ScanExportReport> report, bool cancelled, const QString& failure);

    ScanResult scan_;
    OperationHook began_;
    OperationHook ended_;
    qint64 byteCap_ = ScanExport::kByteCap;
    bool working_ = false;
    qint64 rowsWritten_ = 0;
    std::optional<QString> message_;
    QUuid operation_;
    std::stop_source stop_;
    std::shared_ptr<std::atomic<qint64>> progress_;
    QThreadPool worker_;
};

} // namespace qv
