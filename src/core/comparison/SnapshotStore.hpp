#pragma once
// The store of comparison points ("snapshots.sqlite" in the data directory).
//
// The application model owns one and reads whether a comparison point is
// being saved (work in progress blocks quitting) and the last messages.
// Main thread only.

#include <QObject>
#include <QString>

#include <optional>

namespace qv {

class SnapshotStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
public:
    // The store in the given folder (the data directory); creates nothing yet.
    explicit SnapshotStore(const QString& directory, QObject* parent = nullptr);
    ~SnapshotStore() override;

    QString directory() const { return directory_; }

    // True while a comparison point is being saved.
    bool isSaving() const { return isSaving_; }
    void setSaving(bool saving);

    std::optional<QString> lastError() const { return lastError_; }
    void setLastError(std::optional<QString> message);
    std::optional<QString> lastNotice() const { return lastNotice_; }
    void setLastNotice(std::optional<QString> message);

signals:
    void changed();
    void isSavingChanged();
    void lastErrorChanged();
    void lastNoticeChanged();

private:
    QString directory_;
    bool isSaving_ = false;
    std::optional<QString> lastError_;
    std::optional<QString> lastNotice_;
};

} // namespace qv
