#pragma once
// The one store of the user's choices to hide or snooze review suggestions.
//
// File "RecommendationPreferences.json" in the data directory, one compact
// UTF-8 JSON object with sorted keys and escaped forward slashes:
//
//   {"preferences":[{"created":<s since 2001>,"device":<int32>?,"id":"<UUID>",
//     "inode":<uint64>?,"label":"…","path":"…"?,"ruleID":"…","scope":"item"|"category",
//     "until":<s since 2001>?,"volumeUUID":"…"?}, …],"version":1}
//
// Absent values are left out. Unknown keys are read and dropped at the next
// save. The list is kept newest `created` first, without ended snoozes, at
// most 500 entries.
//
// States, decided once by the load in the constructor:
//   writable   no file, or a version 0/1 file that decodes;
//              a file that does not decode is moved aside as
//              "RecommendationPreferences.corrupt-<unix seconds>.json" and the
//              store starts empty (with a message);
//   read-only  a file of a newer version (shown, never rewritten), or a file
//              that exists but cannot be read (kept untouched, so a save can
//              never replace choices it failed to read).
// Every change goes through one commit: refused while read-only, else the
// pruned list is written atomically (0600, folder 0700) and published; a
// failed write keeps the published list and sets lastError.
//
// Main thread only; `atomicPrivateWrite` may run on any thread.

#include "core/opportunities/RecommendationVisibility.hpp"

#include <QByteArray>
#include <QObject>

namespace qv {

class RecommendationVisibilityStore : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // Writes data to path; false with a description in error on failure.
    using Writer = std::function<bool(const QByteArray& data, const QString& path, QString* error)>;
    // Reads the whole file: its bytes, or an errno (ENOENT when it is missing).
    struct FileRead {
        QByteArray data;
        int error = 0;
    };
    using Reader = std::function<FileRead(const QString& path)>;

    static constexpr const char* kFileName = "RecommendationPreferences.json";
    static constexpr int kCapacity = 500;

    static inline const QString kReadOnlyMessage =
        QStringLiteral("Hidden-recommendation settings were saved by a newer Quorvane and cannot be changed here.");
    static inline const QString kNewerVersionMessage = QStringLiteral(
        "Hidden-recommendation settings were saved by a newer Quorvane. They are shown but cannot be changed here.");
    static inline const QString kUnreadableMessage =
        QStringLiteral("Hidden-recommendation settings could not be read, so all recommendations are shown. The "
                       "unreadable file was kept.");
    static inline const QString kNotOpenedMessage =
        QStringLiteral("Hidden-recommendation settings could not be opened, so all recommendations are shown and "
                       "changes cannot be saved until the file can be read again.");
    static inline const QString kSaveFailedPrefix =
        QStringLiteral("This change was not saved, so the recommendation is still shown. ");

    // The store over "RecommendationPreferences.json" in directory, loaded
    // at once; creates no folder. Empty functions take the defaults: the
    // current time, atomicPrivateWrite and a plain read.
    explicit RecommendationVisibilityStore(const QString& directory, Clock clock = {}, Writer write = {},
                                           Reader read = {}, QObject* parent = nullptr);
    ~RecommendationVisibilityStore() override;

    QString filePath() const { return filePath_; }
    QDateTime now() const { return clock_(); }
    const Clock& clock() const { return clock_; }

    // All stored choices, newest first (as stored for a newer version's file).
    const QList<RecommendationPreference>& preferences() const { return preferences_; }
    // The choices whose snooze has not ended (until absent or after now()).
    QList<RecommendationPreference> activePreferences() const;
    const std::optional<QString>& lastError() const { return lastError_; }
    // Screens may report their own refusals here.
    void setLastError(std::optional<QString> message);
    bool isReadOnly() const { return isReadOnly_; }

    // Hides one item of a rule until restored, or until `until`. The item's
    // identity (read beforehand, off the main thread) lets a replaced or
    // moved item show again. Replaces an earlier choice for the same rule and
    // path. Returns whether it was saved.
    bool hideItem(const QuickWinItem& item, const QString& ruleID, std::optional<QDateTime> until,
                  std::optional<RecommendationItemIdentity> identity);
    // Hides every item of a rule on one volume, or everywhere when volumeUUID
    // is absent. Replaces an earlier choice for the same rule and volume.
    bool hideCategory(const QString& ruleID, const QString& title, std::optional<QString> volumeUUID,
                      std::optional<QDateTime> until);
    // Removes the choice with this id (the file is written even when none has it).
    bool restore(const QUuid& id);
    bool restoreAll();

    // Without ended snoozes (until at or before now), newest created first
    // (stable), at most 500.
    static QList<RecommendationPreference> pruned(QList<RecommendationPreference> list, const QDateTime& now);

    // The file's bytes for a list, as the store writes it.
    static QByteArray encode(const QList<RecommendationPreference>& list);
    // The list of a file; none when it does not decode.
    static std::optional<QList<RecommendationPreference>> decode(const QByteArray& data);

    // Creates the folder (0700) and replaces path atomically with data,
    // 0600 from its creation. Any thread.
    static bool atomicPrivateWrite(const QByteArray& data, const QString& path, QString* error);

    // Replaces the choices in memory only, without saving (tests of the
    // screens and the model).
    void setPreferences(QList<RecommendationPreference> preferences);

signals:
    // Any published change (preferences, lastError, isReadOnly).
    void changed();
    void preferencesChanged();

private:
    void load();
    bool commit(QList<RecommendationPreference> list);

    QString filePath_;
    Clock clock_;
    Writer write_;
    Reader read_;
    QList<RecommendationPreference> preferences_;
    std::optional<QString> lastError_;
    bool isReadOnly_ = false;
    QString readOnlyMessage_;
};

} // namespace qv
