#pragma once

// Stand-ins for the reply actions' partners that publish what the chips read:
// a revision loop that runs until the test lets it finish, voice output whose
// speaking state the test sets, and a capture that records feedback marks.

#include "support/LateChatPartnerFakes.h"

#include "Capture/CaptureService.h"
#include "DesignProjects/DesignLoop.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QList>
#include <QString>
#include <QStringList>

// The late loop, publishing that it runs and which round it is in.
class ScriptedDesignLoop : public LateDesignLoop
{
public:
    QCoro::Task<LoopResult> runLoop(QString brief, QString initialHTML) override
    {
        setRunning(true, initialHTML);
        setCurrentIteration(1);
        auto loop = LateDesignLoop::runLoop(std::move(brief), std::move(initialHTML));
        LoopResult result = co_await loop;
        setRunning(false);
        co_return result;
    }
    void advance(int iteration) { setCurrentIteration(iteration); }
};

class PublishingVoiceOutput : public VoiceOutputService
{
public:
    struct Spoken
    {
        QString text;
        std::optional<QUuid> messageID;
        std::optional<QString> agentID;
        bool fastPath = true;
    };
    QList<Spoken> spoken;
    int stops = 0;

    void speak(const QString &text, const std::optional<QUuid> &messageID, const std::optional<QString> &agentID,
               bool fastPath) override
    {
        spoken.append({text, messageID, agentID, fastPath});
        setCurrentMessageID(messageID);
        setSpeaking(true);
    }
    void stopAll() override
    {
        ++stops;
        VoiceOutputService::stopAll();
    }
    void finish() { setSpeaking(false); }
};

class FeedbackCapture : public CaptureService
{
public:
    struct Mark
    {
        QString conversationID, response, feedback;
    };
    QList<Mark> marks;

    std::optional<QString> record(const QString &, const QString &, const QString &, bool, const QString &,
                                  const std::optional<QString> &, const QString &, double) override
    {
        return std::nullopt;
    }
    std::optional<QString> recordGap(const QString &, const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    void updateFeedback(const QString &conversationID, const QString &response, const QString &feedback) override
    {
        marks.append({conversationID, response, feedback});
    }
};
