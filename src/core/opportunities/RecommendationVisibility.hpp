#pragma once
// The user's choices to hide or snooze review suggestions, kept in
// "RecommendationPreferences.json" in the data directory.
//
// The application model owns one store, forwards its change announcements and
// re-applies visibility after every change of `preferences`. Main thread only.

#include "core/opportunities/QuickWin.hpp"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

struct RecommendationPreference {
    enum class Scope { item, category };

    QUuid id;
    QString ruleID;
    Scope scope = Scope::item;
    std::optional<QString> path;
    std::optional<QString> volumeUUID;
    std::optional<quint64> inode;
    std::optional<qint32> device;
    std::optional<QDateTime> until;
    QDateTime created;
    QString label;

    bool operator==(const RecommendationPreference&) const = default;
};

// The identity of an item for item-scope choices: volume UUID, device, inode.
struct RecommendationItemIdentity {
    std::optional<QString> volumeUUID;
    qint32 device = 0;
    quint64 inode = 0;

    // From an lstat of the path; absent when it cannot be read.
    static std::optional<RecommendationItemIdentity> read(const QString& path);
    bool operator==(const RecommendationItemIdentity&) const = default;
};

// One hidden or snoozed item with the choice that hides it.
struct HiddenRecommendation {
    QString ruleID;
    QString ruleTitle;
    QuickWinItem item;
    RecommendationPreference preference;

    // "<choice id in upper case>|<item path>".
    QString id() const;
};

namespace RecommendationVisibility {

using IdentityReader = std::function<std::optional<RecommendationItemIdentity>(const QString& path)>;

struct Split {
    std::vector<QuickWin> visible;
    std::vector<HiddenRecommendation> hidden;
};

// Splits the opportunities by the choices in force at `now` (choices in
// stored order, newest first). An item choice matches by path and, when it
// recorded one, by identity (volume or device, inode), so a replaced or moved
// item shows again; a category choice hides the whole rule, on one volume or
// everywhere. Partly hidden opportunities are narrowed to the rest. Pure
// apart from `identity`, which is called at most once per item. Any thread.
Split apply(const std::vector<QuickWin>& opportunities, const QList<RecommendationPreference>& preferences,
            const QDateTime& now, const IdentityReader& identity);

} // namespace RecommendationVisibility

class RecommendationVisibilityStore : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using Writer = std::function<void(const QByteArray& data, const QString& path)>;

    static constexpr const char* kFileName = "RecommendationPreferences.json";

    // The store over "RecommendationPreferences.json" in directory; creates no
    // folder. clock defaults to the current time.
    explicit RecommendationVisibilityStore(const QString& directory, Clock clock = {}, Writer write = {},
                                           QObject* parent = nullptr);
    ~RecommendationVisibilityStore() override;

    QString fileURL() const { return fileURL_; }
    QDateTime now() const { return clock_(); }
    const Clock& clock() const { return clock_; }

    // All stored choices, newest first.
    const QList<RecommendationPreference>& preferences() const { return preferences_; }
    // The choices whose snooze has not ended (until absent or after now()).
    QList<RecommendationPreference> activePreferences() const;

    // Replaces the stored choices and announces the change.
    void setPreferences(QList<RecommendationPreference> preferences);

signals:
    void changed();
    void preferencesChanged();

private:
    QString fileURL_;
    Clock clock_;
    Writer write_;
    QList<RecommendationPreference> preferences_;
};

} // namespace qv
