#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

struct Session;

// The training capture of chat turns, capability gaps and design sessions, as
// the chat engine, the chat pane's feedback chips and the design session
// recorder see it. The writers return the file written, or nothing; their
// callers ignore the result.
class CaptureService : public QObject
{
    Q_OBJECT
public:
    virtual std::optional<QString> record(const QString &agent, const QString &prompt, const QString &response,
                                          bool artifactPresent, const QString &conversationID,
                                          const std::optional<QString> &feedback, const QString &source,
                                          double weight) = 0;
    virtual std::optional<QString> recordGap(const QString &agent, const QString &prompt, const QString &response,
                                             const QString &conversationID) = 0;
    // Marks the feedback label ("none", "up", "down", "saved") on today's
    // record of that conversation and reply. Records of other days, and
    // replies never captured, stay as they are; a capture that keeps no day
    // files has nothing to mark.
    virtual void updateFeedback(const QString &conversationID, const QString &response, const QString &feedback)
    {
        Q_UNUSED(conversationID);
        Q_UNUSED(response);
        Q_UNUSED(feedback);
    }

    // Logs one finished design session and gives the file appended to, or
    // nothing; a capture that keeps no session log takes none.
    virtual std::optional<QString> captureDesignSession(const Session &session)
    {
        Q_UNUSED(session);
        return std::nullopt;
    }

    // Whether a reply reads as a refusal for want of a capability. Answers
    // through the installed function, which finds no gap until capture
    // installs its own.
    static bool looksLikeCapabilityGap(const QString &reply);
    using GapFunction = std::function<bool(const QString &reply)>;
    // An empty function restores the answer "no gap".
    static void setCapabilityGapFunction(GapFunction function);

protected:
    explicit CaptureService(QObject *parent = nullptr) : QObject(parent) {}
};
