#pragma once
// The "Saved scan storage" sheet: every saved scan with the space its index
// file takes, deleting one saved scan after a confirmation, and removing the
// index files nothing needs any more. It touches only the application's own
// records (history rows and index files); scanned files and saved comparison
// points are never touched, and its texts say so.
//
//   auto* sheet = new ScanHistoryView(appState, parent);   // the model's store
//   sheet->open();
//
// All database and file work runs in the store, off the GUI thread; the
// sheet keeps only one presentation's state: the measured sizes, the scan
// waiting for confirmation, a busy flag and the last outcome. Sizes are
// measured when the sheet opens and again at the end of every action, before
// busy clears. While busy, every action and "Done" are disabled and the sheet
// cannot be closed. GUI thread only.

#include "core/history/ScanStore.hpp"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qv {

class AppState;

class ScanHistoryView : public QDialog {
    Q_OBJECT
public:
    explicit ScanHistoryView(AppState& state, QWidget* parent = nullptr);

    // Whether the saved scan's index is the one of the results shown.
    bool isOpen(const PersistedScan& scan) const;
    bool busy() const { return busy_; }
    std::optional<QString> notice() const { return notice_; }
    const ScanStore::IndexSizes& sizes() const { return sizes_; }
    bool sizesMeasured() const { return measured_; }

    // The confirmation: true deletes. Replaceable so tests answer it.
    using Confirm = std::function<bool(QWidget* parent, const PersistedScan& scan)>;
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
    // "Delete saved scan…" on the scan's card: asks, then deletes.
    void requestDeletion(const PersistedScan& scan);
    // "Remove unused scan indexes".
    void removeUnused();

    // Byte counts as the sheet shows them: KB up to TB, never plain bytes.
    static QString bytes(qint64 count);
    // The confirmation's message for a scan.
    static QString confirmationText(const PersistedScan& scan);
    static QString deletionNotice(const PersistedScan& scan, const ScanIndexCleanup::CleanupResult& result);
    static QString cleanupNotice(const ScanIndexCleanup::CleanupResult& result);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void deleteScan(const PersistedScan& scan);
    void measure(std::function<void()> then = {});
    void rebuildCards();
    void refresh();
    void setBusy(bool busy);
    void setNotice(const QString& text);

    AppState& state_;
    ScanStore& store_;
    Confirm confirm_;
    ScanStore::IndexSizes sizes_;
    bool measured_ = false;
    bool busy_ = false;
    std::optional<QString> notice_;

    QLabel* noticeLabel_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* removeUnused_ = nullptr;
};

} // namespace qv
