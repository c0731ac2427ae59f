#pragma once

// The meeting service over the loopback fakes with the real chat, catalog and
// log, and the day files of the turns it captures: what the meeting and the
// timed dialogue tests share.

#include "MeetingRig.h"

#include "Chat/ChatViewModel.h"
#include "Chat/MeetingService.h"
#include "Core/DazerorConversationStore.h"
#include "Lanes/ClusterClient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

inline MeetingService::Timings fastTimings()
{
    MeetingService::Timings timings;
    timings.kickoffPause = 5ms;
    timings.meetingTurnPause = 5ms;
    timings.dialogueTurnPause = 5ms;
    timings.countdownTick = 20ms;
    timings.turnDeadline = 3000ms;
    timings.synthesisDeadline = 3000ms;
    return timings;
}

inline QString learningFolder()
{
    return QDir::homePath() + QStringLiteral("/.claude/data/lora-train/learning");
}

struct CaptureFile
{
    QString path;
    QList<QJsonObject> records;
};

// Every day file of the learning folder with its records; each line must be
// exactly one JSON object.
inline QList<CaptureFile> captureFiles()
{
    QList<CaptureFile> files;
    const QDir folder(learningFolder());
    for (const QString &name : folder.entryList({"agent-dialogue-*.jsonl"}, QDir::Files, QDir::Name)) {
        CaptureFile file{folder.filePath(name), {}};
        QFile in(file.path);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = in.readAll();
        for (const QByteArray &line : bytes.split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !document.isObject())
                qWarning("capture line is not one JSON object: %s", line.constData());
            file.records << document.object();
        }
        files << file;
    }
    return files;
}

inline QList<QJsonObject> allRecords()
{
    QList<QJsonObject> records;
    for (const CaptureFile &file : captureFiles())
        records << file.records;
    return records;
}

// The engine with its real log, the real catalog over the two fakes, a
// recording web search and the service under test with a settable clock.
struct MeetingRig
{
    OllamaPair ollama;
    ClusterClient cluster;
    ChatViewModel chat{cluster};
    DazerorConversationStore store;
    OllamaCatalogService catalog;
    RecordingWebSearch web;
    std::unique_ptr<MeetingService> meeting = std::make_unique<MeetingService>();
    QDateTime clock = QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);
    QStringList statusLines;

    MeetingRig()
    {
        chat.attachConversationStore(&store);
        meeting->attach(&chat, &cluster, &catalog, nullptr, &web);
        meeting->setTimings(fastTimings());
        meeting->setClock([this] { return clock; });
        QObject::connect(meeting.get(), &MeetingService::statusLineChanged, meeting.get(),
                         [this] { statusLines << meeting->statusLine(); });
    }

    QStringList transcript() const
    {
        QStringList lines;
        for (const ChatMessage &message : chat.messages())
            lines << message.author() + QStringLiteral(" | ") + message.body();
        return lines;
    }

    bool waitUntilIdle(std::chrono::milliseconds timeout = 10s)
    {
        return QTest::qWaitFor([this] { return !meeting->isActive(); }, int(timeout.count()));
    }

    QStringList prompts(FakeHttpServer &server) const
    {
        QStringList texts;
        for (const FakeHttpServer::Request &request : ollama.generated(server))
            texts << request.json().value("prompt").toString();
        return texts;
    }
};

inline const QString designerHint =
    QStringLiteral("You're Designer — the all-doing partner. You think in plans, prototypes, and visible outcomes.");
inline const QString companionHint =
    QStringLiteral("You're Companion — warm guide. You keep the meeting human, surface what's been missed.");
