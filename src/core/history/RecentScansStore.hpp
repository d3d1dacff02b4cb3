#pragma once
// The folders scanned most recently, newest first, at most eight, kept in the
// user defaults under "recentScans.v1" as a JSON array of
// {"path", "name", "lastScanned" (seconds since 2001)} objects.
//
// Main thread only. Loaded once at construction; afterwards the in-memory list
// is the truth and every change is written at once. Nothing here throws.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace qv {

class UserDefaults;

struct RecentScan {
    QString path; // also the entry's identity
    QString name;
    QDateTime lastScanned;
    QString id() const { return path; }
    bool operator==(const RecentScan&) const = default;
};

class RecentScansStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kKey = "recentScans.v1";
    static constexpr int kLimit = 8;

    // The standard user defaults (after the one-time preference migration).
    explicit RecentScansStore(QObject* parent = nullptr);
    // The defaults kept in the given INI file (tests).
    explicit RecentScansStore(const QString& defaultsPath, QObject* parent = nullptr);
    ~RecentScansStore() override;

    const QList<RecentScan>& items() const { return items_; }

    // Puts the folder at the top with the current date; keeps eight.
    void record(const QString& path, const QString& name);
    // Removes every entry with the entry's path.
    void remove(const RecentScan& entry);

signals:
    // Announced before every change of items().
    void changed();
    void itemsChanged();

private:
    void load();
    void persist();
    void setItems(QList<RecentScan> items);

    std::unique_ptr<UserDefaults> defaults_;
    QList<RecentScan> items_;
};

} // namespace qv
