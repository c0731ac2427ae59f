#pragma once

#include "support/FakeTools.h"

#include "CastRoots.h"

#include "Core/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

// The daily briefs of a test's temporary home: where the generator and its
// interpreter live, where briefs go, and fake interpreters that stand for the
// generator (their third argument is the label).
namespace BriefRig {

// 10 December 2026, 12:00 UTC.
inline const QDateTime decemberTenthNoon(QDate(2026, 12, 10), QTime(12, 0), QTimeZone::utc());

inline QString venvPython()
{
    return AppPaths::home() + QStringLiteral("/.claude/data/audio-venv/bin/python");
}
inline QString script()
{
    return AppPaths::home() + QStringLiteral("/.claude/bin/superpowers/cast_daily_video.py");
}
inline QString dailies()
{
    return AppPaths::home() + QStringLiteral("/Downloads/cast-talking-heads/dailies");
}
inline QString briefOf(const QString &label, const QString &date = QStringLiteral("2026-12-10"))
{
    return dailies() + u'/' + label + QStringLiteral("-daily-") + date + QStringLiteral(".mp4");
}

// The generator script: only its presence matters to the studio.
inline void writeScript()
{
    QDir().mkpath(QFileInfo(script()).path());
    QFile file(script());
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the generator script");
    file.write("# the fake interpreters never read this\n");
}

// Puts the one-second clip where today's brief of `label` goes.
inline void putBrief(const QString &label, const QString &date = QStringLiteral("2026-12-10"))
{
    QDir().mkpath(dailies());
    QFile::remove(briefOf(label, date));
    if (!QFile::copy(castFixture(QStringLiteral("talking-head.mp4")), briefOf(label, date)))
        qFatal("cannot copy the brief fixture");
}

// A fake step that writes the clip as the called label's brief of `date`.
inline QString writeBriefStep(const QString &date = QStringLiteral("2026-12-10"))
{
    return QStringLiteral("mkdir -p '%1' && cp '%2' '%1/'\"$3\"'-daily-%3.mp4'")
        .arg(dailies(), castFixture(QStringLiteral("talking-head.mp4")), date);
}

// Makes the fake the interpreter at `path` (the venv's by default).
inline QString installAt(FakeTools::Tool &tool, const QString &path = venvPython())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    if (!QFile::link(tool.install(), path))
        qFatal("cannot place the fake interpreter at %s", qPrintable(path));
    return path;
}

// The process's time zone for a scope: "EST5" is five hours west of UTC.
class TimeZoneScope
{
public:
    explicit TimeZoneScope(const QByteArray &tz)
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~TimeZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace BriefRig
