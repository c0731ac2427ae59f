#include "BriefFiles.h"

#include "Core/AppPaths.h"
#include "Core/StandardAgents.h"

#include <QFileInfo>
#include <QLocale>

namespace BriefFiles {

const QStringList &labels()
{
    static const QStringList list = [] {
        QStringList labels;
        for (const QString &id : StandardAgents::publicIDs())
            labels << labelFor(id);
        return labels;
    }();
    return list;
}

QString labelFor(const QString &agentID)
{
    if (agentID == QStringLiteral("zoruviz-claude"))
        return QStringLiteral("zoruviz");
    if (agentID == QStringLiteral("overlord-claude"))
        return QStringLiteral("overlord");
    return agentID;
}

QString briefDate(const QDateTime &now)
{
    return QLocale::c().toString(now.toUTC().date(), QStringLiteral("yyyy-MM-dd"));
}

QString briefFileName(const QString &label, const QString &date)
{
    return label + QStringLiteral("-daily-") + date + QStringLiteral(".mp4");
}

QString dailiesDir()
{
    return AppPaths::home() + QStringLiteral("/Downloads/cast-talking-heads/dailies");
}

int countTodaysBriefs(const QDateTime &now)
{
    const QString folder = dailiesDir() + u'/';
    const QString date = briefDate(now);
    int count = 0;
    // A dangling link or a folder named like a brief is no video.
    for (const QString &label : labels())
        count += QFileInfo(folder + briefFileName(label, date)).isFile() ? 1 : 0;
    return count;
}

} // namespace BriefFiles
