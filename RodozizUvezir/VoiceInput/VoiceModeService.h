#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>

// The hands-free voice loop, as the chat engine and the menus see it. The
// loop itself derives from or completes this class; until then nothing in
// the studio makes one, and every partner of it treats the link as absent.
class VoiceModeService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool continuousMode READ continuousMode NOTIFY continuousModeChanged)
    // The loop's last error, or null.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
public:
    enum class State { idle, listening, transcribing, thinking, speaking, interruptPending, ended };
    Q_ENUM(State)

    virtual State state() const = 0;
    virtual bool continuousMode() const = 0;
    virtual std::optional<QString> lastError() const = 0;

    // Stops an active loop, starts an idle or ended one.
    virtual QCoro::Task<> toggle() = 0;
    // While speaking: stop speech and listen again; otherwise nothing.
    virtual QCoro::Task<> interrupt() = 0;
    // Ends the loop: its timers, the recogniser and speech output; the state becomes ended.
    virtual QCoro::Task<> stop() = 0;

    // Listening through interrupt-pending: the loop holds the conversation.
    static bool isActive(State state) { return state != State::idle && state != State::ended; }

signals:
    void stateChanged();
    void continuousModeChanged();
    void lastErrorChanged();

protected:
    QVariant lastErrorValue() const
    {
        const std::optional<QString> error = lastError();
        return error ? QVariant(*error) : QVariant();
    }

    explicit VoiceModeService(QObject *parent = nullptr) : QObject(parent) {}
};
