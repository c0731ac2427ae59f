/*
 * Gives typed access to one INI-format QSettings file: reads fall back to the caller's default,
 * and writes are synced at once. standard() gives the shared studio instance, while the
 * constructor can point an instance at any file path.
 */
#include "UserDefaults.h"

#include "Platform/AppIdentity.h"

#include <QStandardPaths>

UserDefaults &UserDefaults::standard()
{
    // Built once, on the first call; every later call returns the same object, with the path fixed
    // at that first call.
    static UserDefaults defaults(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/"
        + AppIdentity::folderName + "/defaults.ini");
    return defaults;
}

UserDefaults::UserDefaults(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

QVariant UserDefaults::value(const QString &key, const QVariant &fallback) const
{
    return m_settings->value(key, fallback);
}

QString UserDefaults::string(const QString &key, const QString &fallback) const
{
    return m_settings->value(key, fallback).toString();
}

bool UserDefaults::boolean(const QString &key, bool fallback) const
{
    return m_settings->value(key, fallback).toBool();
}

double UserDefaults::number(const QString &key, double fallback) const
{
    bool ok = false;
    // A stored value that does not convert, such as "abc", leaves ok false, so the caller's
    // fallback comes back instead of 0.
    const double value = m_settings->value(key, fallback).toDouble(&ok);
    return ok ? value : fallback;
}

QStringList UserDefaults::stringList(const QString &key) const
{
    return m_settings->value(key).toStringList();
}

bool UserDefaults::contains(const QString &key) const
{
    return m_settings->contains(key);
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    // Each write and each removal is synced straight away, so the change reaches the file before
    // the call returns.
    m_settings->sync();
}

void UserDefaults::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
}

void UserDefaults::sync()
{
    m_settings->sync();
}

QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}
