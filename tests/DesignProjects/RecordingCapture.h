#pragma once

#include "Capture/CaptureService.h"
#include "Capture/Session.h"

#include <QByteArrayList>
#include <QList>

// A capture that keeps every design session handed to it, and the line it
// would log; the other records are refused.
class RecordingCapture : public CaptureService
{
public:
    QList<Session> sessions;
    QByteArrayList lines;

    std::optional<QString> record(const QString &, const QString &, const QString &, bool, const QString &,
                                  const std::optional<QString> &, const QString &, double) override
    {
        return std::nullopt;
    }
    std::optional<QString> recordGap(const QString &, const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> captureDesignSession(const Session &session) override
    {
        sessions.append(session);
        lines.append(session.toJsonLine());
        return QStringLiteral("design-sessions.jsonl");
    }
};
