#pragma once
// "SQLite Database Inspector": one database file's size, reclaimable free
// pages, write-ahead log, running owners and largest ItemTable keys, and the
// safe offline compaction with the sizes before and after.
//
//   auto* sheet = new SQLiteBloatSheet(path, parent);   // inspects at once
//
// Inspection and compaction run in the background through the sheet's
// SQLiteBloatSession, one at a time. Closing the sheet does not wait for a
// running run: the application keeps the session until the run ends (a
// compaction stopped half-way would help nobody) and waits for it at quit.
// GUI thread only.

#include "core/managed/SQLiteBloatSession.hpp"

#include <QDialog>

#include <functional>
#include <optional>
#include <variant>

class QGridLayout;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qv {

class SQLiteBloatSheet : public QDialog {
    Q_OBJECT
public:
    explicit SQLiteBloatSheet(QString path, QWidget* parent = nullptr);
    ~SQLiteBloatSheet() override;

    void loadReport();
    void runVacuum();

    bool isWorking() const { return session_->isWorking(); }
    const std::optional<SQLiteBloatReport>& report() const { return session_->report(); }
    const std::optional<SQLiteVacuumResult>& vacuumResult() const { return session_->vacuumResult(); }
    const std::optional<QString>& errorMessage() const { return session_->errorMessage(); }

signals:
    void workFinished();

private:
    void refresh();

    SQLiteBloatSession* session_;

    QLabel* errorLabel_ = nullptr;
    QWidget* progress_ = nullptr;
    QWidget* figures_ = nullptr;
    QLabel* fileSize_ = nullptr;
    QLabel* freelist_ = nullptr;
    QLabel* walLabel_ = nullptr;
    QLabel* wal_ = nullptr;
    QLabel* owners_ = nullptr;
    QGroupBox* keysBox_ = nullptr;
    QVBoxLayout* keys_ = nullptr;
    QWidget* keysScroll_ = nullptr;
    QLabel* vacuumLine_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* vacuumButton_ = nullptr;
};

} // namespace qv
