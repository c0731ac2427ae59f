#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// A few small preferences under "dazeror." and "RodozizUvezir." keys, kept in
// one INI file in the user's config folder. Everything else lives in the profile.
class UserDefaults
{
public:
    // The studio's defaults file: <config>/RodozizUvezir/defaults.ini. It is
    // opened on first use, so a test's temporary home is honoured.
    static UserDefaults &standard();

    explicit UserDefaults(const QString &filePath);

    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    QString string(const QString &key, const QString &fallback = {}) const;
    bool boolean(const QString &key, bool fallback = false) const;
    double number(const QString &key, double fallback = 0) const;
    QStringList stringList(const QString &key) const;
    bool contains(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void sync();

    QString filePath() const;

private:
    std::unique_ptr<QSettings> m_settings;
};
