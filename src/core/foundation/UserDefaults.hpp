#pragma once
// The application's persistent preferences.
//
// An INI file at ~/.config/Quorvane/Quorvane.conf (following XDG_CONFIG_HOME);
// keys are the dotted names the application uses ("recentScans.v1", "themeID").
// A "Quorvane.ini" that earlier builds wrote beside it is folded in when the
// standard defaults are opened (keys already in the .conf file win) and then
// renamed "Quorvane.ini.migrated".
// Values are plain QVariants: strings, numbers, bools, byte arrays, lists and
// maps of those. A test gives its own file path.
//
// Thread safety: one object per thread, or guard it; QSettings syncs between
// objects of one file in this process.

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace qv {

class UserDefaults {
public:
    // The standard defaults of this application.
    UserDefaults();
    // Defaults kept in the given INI file (tests).
    explicit UserDefaults(const QString& iniPath);

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    bool boolValue(const QString& key, bool fallback = false) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();
    QString fileName() const;

    // Read-only values of another application's defaults domain
    // ("com.tessmoor.app" → ~/.config/Tessmoor/Tessmoor.conf). Empty when the
    // domain has no file.
    static QVariantMap persistentDomain(const QString& domain);

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace qv
