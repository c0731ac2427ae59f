/*
 * Resolves a resource folder for the program. A root set through setRoot is returned as stored;
 * otherwise every root() call searches again, trying the environment variable first and then the
 * candidates relative to the program's folder.
 */
#include "BundleLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Dazeror {

BundleLocator::BundleLocator(const char *variable, QStringList candidates, QString marker)
    : m_variable(variable)
    , m_candidates(std::move(candidates))
    , m_marker(std::move(marker))
{
}

QString BundleLocator::root() const
{
    // The search result is not cached, so a change in the environment or on disk shows on the next
    // call.
    return m_root.isEmpty() ? search() : m_root;
}

QString BundleLocator::path(const QString &relative) const
{
    const QString base = root();
    return base.isEmpty() ? QString() : QDir(base).filePath(relative);
}

void BundleLocator::setRoot(const QString &folder)
{
    // Stored as an absolute path, so a relative folder keeps pointing at the same place if the
    // working directory changes later.
    m_root = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString BundleLocator::search() const
{
    const QString fromEnvironment = qEnvironmentVariable(m_variable);
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    // Without an application object there is no program folder to search from, so the candidates
    // are skipped.
    if (!QCoreApplication::instance())
        return {};
    const QDir appDir(QCoreApplication::applicationDirPath());
    for (const QString &candidate : m_candidates) {
        const QString folder = appDir.filePath(candidate);
        if (QFileInfo(m_marker.isEmpty() ? folder : folder + u'/' + m_marker).isDir())
            return QDir(folder).canonicalPath();
    }
    return {};
}

} // namespace Dazeror
