#include "core/foundation/UserDefaults.hpp"
#include "core/foundation/RuntimePaths.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace qv {

namespace {

// Earlier builds kept the defaults in "Quorvane.ini" beside the settings
// file. Its keys are copied in (a key the settings file has already wins)
// and it is set aside once they are safely written; a file that did not read
// cleanly stays, so nothing in it is lost.
void foldInOlderFile(QSettings& settings)
{
    const QFileInfo current(settings.fileName());
    const QString older = current.dir().filePath(current.completeBaseName() + ".ini");
    if (!QFileInfo::exists(older)) {
        return;
    }
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!QFileInfo::exists(older)) {
        return;
    }
    const QSettings previous(older, QSettings::IniFormat);
    for (const QString& key : previous.allKeys()) {
        if (!settings.contains(key)) {
            settings.setValue(key, previous.value(key));
        }
    }
    settings.sync();
    if (settings.status() != QSettings::NoError || previous.status() != QSettings::NoError) {
        return;
    }
    // Never replaces a file set aside before.
    QString aside = older + ".migrated";
    for (int n = 2; QFileInfo::exists(aside); ++n) {
        aside = older + ".migrated-" + QString::number(n);
    }
    QFile::rename(older, aside);
}

} // namespace

UserDefaults::UserDefaults()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Quorvane", "Quorvane"))
{
    foldInOlderFile(*settings_);
}

UserDefaults::UserDefaults(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

bool UserDefaults::contains(const QString& key) const { return settings_->contains(key); }

QVariant UserDefaults::value(const QString& key) const { return settings_->value(key); }

bool UserDefaults::boolValue(const QString& key, bool fallback) const
{
    const QVariant v = settings_->value(key);
    if (!v.isValid()) {
        return fallback;
    }
    // INI files store bools as the text "true"/"false".
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().toLower();
        return s == "true" || s == "1" || s == "yes";
    }
    return v.toBool();
}

void UserDefaults::setValue(const QString& key, const QVariant& value) { settings_->setValue(key, value); }

void UserDefaults::remove(const QString& key) { settings_->remove(key); }

void UserDefaults::sync() { settings_->sync(); }

QString UserDefaults::fileName() const { return settings_->fileName(); }

QVariantMap UserDefaults::persistentDomain(const QString& domain)
{
    // Reverse-DNS domain "com.tessmoor.app" → organisation and application "Tessmoor".
    const QStringList parts = domain.split('.');
    if (parts.size() < 2) {
        return {};
    }
    QString name = parts.at(1);
    if (!name.isEmpty()) {
        name[0] = name[0].toUpper();
    }
    const QString dir = RuntimePaths::xdgConfigHome();
    const QString path = dir + "/" + name + "/" + name + ".conf";
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    QSettings other(path, QSettings::IniFormat);
    QVariantMap values;
    for (const QString& key : other.allKeys()) {
        values.insert(key, other.value(key));
    }
    return values;
}

} // namespace qv
