#include "core/foundation/UserDefaults.hpp"

#include <QFileInfo>
#include <QStandardPaths>

namespace qv {

UserDefaults::UserDefaults()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Quorvane", "Quorvane"))
{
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
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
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
