#pragma once

#include "InstallState.h"

#include <QDateTime>
#include <QStringList>

// One model's install record: its state, the tool's most recent output lines
// (oldest first) and when the record was made.
struct InstallProgress
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(InstallState state MEMBER state CONSTANT)
    Q_PROPERTY(QStringList log MEMBER log CONSTANT)
    Q_PROPERTY(QDateTime startedAt MEMBER startedAt CONSTANT)
public:
    static constexpr qsizetype maximumLogLines = 200;

    QString id;
    InstallState state;
    QStringList log;
    QDateTime startedAt;

    // Adds one line, forgetting the oldest beyond the limit.
    void appendLog(const QString &line)
    {
        log.append(line);
        if (log.size() > maximumLogLines)
            log.remove(0, log.size() - maximumLogLines);
    }
};

Q_DECLARE_METATYPE(InstallProgress)
