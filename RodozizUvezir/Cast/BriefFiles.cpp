/*
 * Builds every brief name and path from two parts: a label, which generatorLabel maps from an id,
 * and a date from briefDate. briefPath joins dailiesDir and briefFileName, and countTodaysBriefs
 * checks one such path for each of labels() with today's date. The folders hang off AppPaths.
 */
#include "BriefFiles.h"

#include "Core/AppPaths.h"
#include "Core/StandardAgents.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QLocale>

namespace BriefFiles {

const QStringList &labels()
{
    // The list is built on the first call and kept for the life of the process, so a later change
    // to publicIDs is not seen here.
    static const QStringList list = [] {
        QStringList labels;
        for (const QString &id : StandardAgents::publicIDs())
            labels << generatorLabel(id);
        return labels;
    }();
    return list;
}

QString agentKey(const QString &agentID)
{
    // Lower-cases the id and maps only the two ids listed below, while generatorLabel maps three
    // ids and does not change case.
    const QString key = agentID.toLower();
    if (key == QStringLiteral("zoruviz-claude"))
        return QStringLiteral("zoruviz");
    if (key == QStringLiteral("overlord-claude"))
        return QStringLiteral("overlord");
    return key;
}

QString generatorLabel(const QString &key)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("zoruviz-claude"), QStringLiteral("zoruviz")},
        {QStringLiteral("designer-claude"), QStringLiteral("designer")},
        {QStringLiteral("overlord-claude"), QStringLiteral("overlord")},
    };
    // The lookup is exact and case-sensitive, and an unlisted key comes back unchanged, for
    // example "builder" stays "builder".
    return table.value(key, key);
}

bool isSafeLabel(const QString &label)
{
    // Anchored: "$" alone would also take a trailing line feed.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9_-]*")));
    // An empty label, or one that starts with '-' or '_' or holds a dot, slash or space, fails. A
    // label can therefore never leave the folder, and as a process argument it can never start
    // with a dash.
    return pattern.match(label).hasMatch();
}

QString briefDate(const QDateTime &now)
{
    // The C locale keeps the digits ASCII whatever the user's locale is. Converting to UTC first
    // means that a local evening already past UTC midnight names the next day's file.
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

QString briefPath(const QString &label, const QString &date)
{
    return dailiesDir() + u'/' + briefFileName(label, date);
}

QString generatorScript()
{
    return AppPaths::superpowersDir() + QStringLiteral("/cast_daily_video.py");
}

QString venvInterpreter()
{
    return AppPaths::claudeRoot() + QStringLiteral("/data/audio-venv/bin/python");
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
