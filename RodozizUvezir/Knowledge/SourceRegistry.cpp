#include "SourceRegistry.h"

#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

SourceRegistry &SourceRegistry::shared()
{
    static SourceRegistry registry(UserDefaults::standard(), NotificationCenter::shared());
    return registry;
}

SourceRegistry::SourceRegistry(UserDefaults &defaults, NotificationCenter &notifications, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_notifications(notifications)
{
    load();
}

QString SourceRegistry::standardized(const QString &folder)
{
    const QUrl url(folder);
    const QString path = url.isLocalFile() ? url.toLocalFile() : folder;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void SourceRegistry::add(const QString &folder)
{
    const QString root = standardized(folder);
    if (m_roots.contains(root))
        return;
    m_roots.append(root);
    emit rootsChanged();
    persist();
}

// The defaults file keeps no types: a list of one path reads back as that
// path alone, so a single text counts as a list of one. Duplicates written
// by hand stay, as stored.
void SourceRegistry::load()
{
    const QVariant stored = m_defaults.value(QLatin1String(key));
    QStringList paths;
    if (stored.typeId() == QMetaType::QStringList)
        paths = stored.toStringList();
    else if (stored.typeId() == QMetaType::QString)
        paths = QStringList{stored.toString()};
    for (const QString &path : std::as_const(paths))
        m_roots.append(QDir::cleanPath(path));
}

void SourceRegistry::persist()
{
    m_defaults.setValue(QLatin1String(key), m_roots);
    m_notifications.post(NotificationNames::dazerorSourcesChanged);
}
