/*
 * Builds an ordered list of places where the LM Studio program may live and takes the first one
 * that is an executable file; launch starts that program detached. Candidates passed to the
 * constructor replace the default list entirely.
 */
#include "LMStudioLocator.h"

#include "Endpoints.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

QStringList LMStudioLocator::defaultCandidates()
{
    QStringList candidates;
    const QString configured = Endpoints::value(Endpoints::lmStudioApp);
    if (!configured.isEmpty())
        candidates << configured;
    const QDir applications(QDir::home().filePath(QStringLiteral("Applications")));
    // Names are sorted in reverse, so when there are several AppImages the one whose name sorts
    // last is tried first, e.g. LM-Studio-0.3.9 before LM-Studio-0.3.1.
    for (const QString &name : applications.entryList({QStringLiteral("LM-Studio*.AppImage")}, QDir::Files,
                                                      QDir::Name | QDir::Reversed))
        candidates << applications.filePath(name);
    candidates << QStringLiteral("/opt/lm-studio/lm-studio");
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("lm-studio"));
    if (!onPath.isEmpty())
        candidates << onPath;
    return candidates;
}

QString LMStudioLocator::program() const
{
    // Without test candidates the list is rebuilt on every call, so a program installed after
    // construction is still found.
    const QStringList candidates = m_candidates.value_or(defaultCandidates());
    for (const QString &path : candidates) {
        // QFileInfo follows links: a dangling one is no file.
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

bool LMStudioLocator::launch() const
{
    const QString found = program();
    // With nothing found, startDetached is never called.
    return !found.isEmpty() && QProcess::startDetached(found, {});
}
