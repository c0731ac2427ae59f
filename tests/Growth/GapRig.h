#pragma once

#include "support/TestFiles.h"

#include "Core/AppPaths.h"
#include "Growth/GapTrackerService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Jury findings and the resolved-gaps log under the test's temporary home.
namespace GapRig {

inline const QString notLoaded = QStringLiteral("Gaps · not loaded yet");
inline const QDateTime now = QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00Z"), Qt::ISODate);

inline QString juryDir()
{
    return QDir::homePath() + QStringLiteral("/.claude/data/jury");
}
inline QString findingsDir()
{
    return juryDir() + QStringLiteral("/findings");
}
inline QString logPath()
{
    return juryDir() + QStringLiteral("/gap-tracker.jsonl");
}

// The whole jury folder gone, as on a machine the juries never ran on.
inline void clearJury()
{
    QDir(juryDir()).removeRecursively();
    QFile::remove(juryDir());
}

inline QByteArray line(const QJsonObject &row)
{
    return QJsonDocument(row).toJson(QJsonDocument::Compact) + '\n';
}

inline QJsonObject finding(const QString &text, const QString &severity = QStringLiteral("P2"),
                           const QString &juror = QStringLiteral("claude"))
{
    return {{"finding", text}, {"severity", severity}, {"juror", juror}};
}

inline void writeFindings(const QString &name, const QList<QJsonObject> &rows)
{
    QByteArray bytes;
    for (const QJsonObject &row : rows)
        bytes += line(row);
    writeFile(findingsDir() + '/' + name, bytes);
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Until the service's first scan, which waits for the event loop, has run.
inline bool waitLoaded(const GapTrackerService &service)
{
    return QTest::qWaitFor([&] { return service.statusLine() != notLoaded; }, 20000);
}

inline QStringList findingsOf(const GapListModel &gaps)
{
    QStringList texts;
    for (const Gap &gap : gaps.gaps())
        texts << gap.finding;
    return texts;
}

} // namespace GapRig
