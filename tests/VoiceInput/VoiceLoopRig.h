#pragma once

#include "support/SpeechTesting.h"
#include "support/SteppedWaits.h"

#include "VoiceInput/BargeInService.h"
#include "VoiceInput/VoiceModeService.h"

#include <QCoro/QCoroSignal>

#include <memory>

// A voice output whose speech lasts until the test ends it; `silent` makes
// every utterance fail to sound, as with no voice available.
class FakeSpeaker : public QObject
{
    Q_OBJECT
public:
    struct Utterance
    {
        QString text;
        QString agentID;
        bool fastPath = false;
    };
    QList<Utterance> spoken;
    bool silent = false;
    bool speaking = false;
    int stops = 0;

    void setSpeaking(bool on)
    {
        if (speaking == on)
            return;
        speaking = on;
        emit speakingChanged();
    }

    VoiceLoopOutput links()
    {
        VoiceLoopOutput links;
        links.service = this;
        links.isSpeaking = [this] { return speaking; };
        links.speak = [this](const QString &text, const QString &agentID, bool fastPath) {
            spoken.append({text, agentID, fastPath});
            if (!silent)
                setSpeaking(true);
        };
        links.stopAll = [this] {
            ++stops;
            setSpeaking(false);
        };
        links.watchSpeaking = [this](QObject *context, std::function<void()> changed) {
            return connect(this, &FakeSpeaker::speakingChanged, context, std::move(changed));
        };
        return links;
    }

signals:
    void speakingChanged();
};

// A chat engine that answers each turn with `reply` (none when empty), once
// the test opens the gate when `holdTurns` is set.
class FakeChat : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString targetAgent READ targetAgent NOTIFY targetAgentChanged)
public:
    QList<VoiceLoopMessage> messages;
    QString target = QStringLiteral("designer");
    QStringList sent;
    QStringList targetsAtSend;
    QString reply = QStringLiteral("Sure, the header is blue now.");
    bool replyIsError = false;
    bool holdTurns = false;
    // Speaks the reply itself before the turn ends, as the real engine does in voice mode.
    FakeSpeaker *autoSpeaker = nullptr;

    void release() { emit released(); }
    QString targetAgent() const { return target; }
    void setTarget(const QString &agent)
    {
        target = agent;
        emit targetAgentChanged();
    }

    VoiceLoopChat links()
    {
        VoiceLoopChat links;
        links.service = this;
        links.messages = [this] { return messages; };
        links.targetAgent = [this] { return target; };
        links.setTargetAgent = [this](const QString &agent) { setTarget(agent); };
        links.sendAndWait = [this](QString text) { return turn(std::move(text)); };
        return links;
    }

    QCoro::Task<> turn(QString text)
    {
        sent << text;
        targetsAtSend << target;
        messages.append({QStringLiteral("You"), text, false});
        if (holdTurns)
            co_await qCoro(this, &FakeChat::released);
        if (reply.isEmpty())
            co_return;
        messages.append({replyIsError ? QStringLiteral("system") : QStringLiteral("Designer"), reply, replyIsError});
        if (autoSpeaker && !replyIsError)
            autoSpeaker->links().speak(reply, target, true);
    }

signals:
    void released();
    void targetAgentChanged();
};

// The loop over a scripted recogniser, fake partners and a stepped clock.
struct VoiceLoopRig
{
    QTemporaryDir dir;
    SteppedWaits clock;
    std::unique_ptr<SpeechTesting::ScriptedSpeech> speech;
    FakeSpeaker speaker;
    FakeChat chat;
    QStringList classified;
    std::optional<QString> routedAgent;
    std::unique_ptr<VoiceModeService> loop;
    QList<VoiceModeService::State> states;

    VoiceLoopRig()
    {
        const QString silence = dir.filePath(QStringLiteral("silence.wav"));
        SpeechTesting::writeSilence(silence, 0.5);
        speech = std::make_unique<SpeechTesting::ScriptedSpeech>(silence);
        loop = std::make_unique<VoiceModeService>(
            [this](QString text, QString current) { return classify(std::move(text), std::move(current)); },
            clock.waits());
        QObject::connect(loop.get(), &VoiceModeService::stateChanged, loop.get(),
                         [this] { states << loop->state(); });
    }
    ~VoiceLoopRig()
    {
        // The loop's waits end with the clock; nothing may resume into a dead loop.
        loop.reset();
    }

    QCoro::Task<std::optional<QString>> classify(QString text, QString current)
    {
        classified << text + QStringLiteral(" → ") + current;
        co_return routedAgent;
    }

    void attach() { loop->attach(speech->service.get(), speaker.links(), chat.links()); }
    void start() { loop->start(); }

    // Lets the greeting end and the microphone open.
    bool reachListening()
    {
        speaker.setSpeaking(false);
        if (!clock.elapse(VoiceModeService::rearmDelay))
            return false;
        // A woken sleeper resumes from the event loop.
        return QTest::qWaitFor(
            [&] { return loop->state() == VoiceModeService::State::listening && speech->service->isListening(); },
            10000);
    }

    // Steps the end-of-turn tick until the state changes; the number of ticks, or -1.
    int ticksUntilLeaving(VoiceModeService::State state, int limit = 40)
    {
        for (int tick = 1; tick <= limit; ++tick) {
            if (!clock.elapse(VoiceModeService::tickInterval))
                return -1;
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            if (loop->state() != state)
                return tick;
        }
        return -1;
    }

    void hear(const QString &text) { speech->script->result(text); }
};
