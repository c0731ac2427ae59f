/*
 * Lets a test drive speech recognition by hand. ScriptedRecognizer hands out requests and tasks
 * that all point at one shared RecognizerScript, where the test reads counts and received audio
 * and plays results or errors through the latest task's handler. ManualSleeps stands in for the
 * services' waits, parking each sleep until the test ends every sleep of a given length.
 */
#pragma once

#include "Platform/SpeechRecognizer.h"
#include "Platform/VoiceWaits.h"

#include <QList>

#include <chrono>
#include <memory>
#include <mutex>

// A recogniser whose results the test plays. Its script outlives the
// recogniser, which the speech service owns.
struct RecognizerScript
{
    bool available = true;
    int requests = 0;
    int tasks = 0;
    int cancels = 0;
    // The handler of the latest startTask; result and error do nothing before a task has started.
    SpeechRecognizer::Handler handler;

    // What the latest request received, guarded: buffers arrive on the input's thread.
    mutable std::mutex mutex;
    // Holds at most the first 64 buffers of the current request, while frames counts every buffer
    // that arrived before endAudio.
    std::vector<AudioBuffer> buffers;
    qsizetype frames = 0;

    void result(const QString &text, bool isFinal = false) const
    {
        if (handler)
            handler(RecognitionResult{text, isFinal}, std::nullopt);
    }
    void error(int code, const QString &description) const
    {
        if (handler)
            handler(std::nullopt, RecognitionError{code, description});
    }
    qsizetype receivedFrames() const
    {
        std::lock_guard lock(mutex);
        return frames;
    }
    std::vector<AudioBuffer> receivedBuffers() const
    {
        std::lock_guard lock(mutex);
        return buffers;
    }
};

class ScriptedRecognizer : public SpeechRecognizer
{
public:
    explicit ScriptedRecognizer(std::shared_ptr<RecognizerScript> script) : m_script(std::move(script)) {}

    bool isAvailable() const override { return m_script->available; }
    QString localeIdentifier() const override { return QStringLiteral("en-US"); }

    // Each new request clears what the previous one received, so buffers and frames always
    // describe the latest request.
    std::shared_ptr<RecognitionRequest> makeRequest() override
    {
        ++m_script->requests;
        {
            std::lock_guard lock(m_script->mutex);
            m_script->buffers.clear();
            m_script->frames = 0;
        }
        return std::make_shared<Request>(m_script);
    }

    // The request argument is ignored. The handler is kept both on the script, for the test to
    // play into, and on the task, for its cancel.
    std::shared_ptr<RecognitionTask> startTask(std::shared_ptr<RecognitionRequest>, Handler handler) override
    {
        ++m_script->tasks;
        m_script->handler = handler;
        return std::make_shared<Task>(m_script, handler);
    }

private:
    struct Request : RecognitionRequest
    {
        explicit Request(std::shared_ptr<RecognizerScript> script) : script(std::move(script)) {}
        std::shared_ptr<RecognizerScript> script;
        // Set by endAudio; later buffers are dropped, neither stored nor counted. Read and written
        // under the script's mutex, like the buffers.
        bool ended = false;
        void append(const AudioBuffer &buffer) override
        {
            std::lock_guard lock(script->mutex);
            if (ended)
                return;
            // Enough to check a downmix; a whole file's worth would only cost memory.
            if (script->buffers.size() < 64)
                script->buffers.push_back(buffer);
            script->frames += buffer.frameLength;
        }
        void endAudio() override
        {
            std::lock_guard lock(script->mutex);
            ended = true;
        }
    };

    struct Task : RecognitionTask
    {
        Task(std::shared_ptr<RecognizerScript> script, Handler handler)
            : script(std::move(script)), handler(std::move(handler))
        {
        }
        std::shared_ptr<RecognizerScript> script;
        Handler handler;
        // Reports the cancellation once through the task's own handler, then drops it, so a second
        // cancel only raises the count.
        void cancel() override
        {
            ++script->cancels;
            if (handler)
                handler(std::nullopt, RecognitionError{cancelledCode, QStringLiteral("Recognition request was cancelled")});
            handler = nullptr;
        }
    };

    std::shared_ptr<RecognizerScript> m_script;
};

// Waits of the voice services that end only when the test lets them.
struct ManualSleeps
{
    struct Sleep
    {
        std::chrono::milliseconds duration;
        CancelToken wake;
    };
    // Shared with every sleep function that waits makes, so the list lives as long as any of them.
    std::shared_ptr<QList<Sleep>> pending = std::make_shared<QList<Sleep>>();

    VoiceWaits waits() const
    {
        VoiceWaits result;
        // Each sleep gets a wake token of its own, linked to the caller's, and parks for a day
        // unless woken. It yields true when the test ended it and false when the caller cancelled.
        result.sleep = [pending = pending](std::chrono::milliseconds duration, CancelToken caller) -> QCoro::Task<bool> {
            CancelToken wake;
            caller.onCancel(wake.signal(), [wake] { wake.cancel(); });
            pending->append({duration, wake});
            co_await cancellableSleep(std::chrono::hours(24), wake);
            co_return !caller.isCancelled();
        };
        return result;
    }

    // Sleeps of that length still waiting.
    int waiting(std::chrono::milliseconds duration) const
    {
        int count = 0;
        for (const Sleep &sleep : *pending)
            count += sleep.duration == duration && !sleep.wake.isCancelled();
        return count;
    }

    // Ends every sleep of that length; returns how many were waiting.
    int elapse(std::chrono::milliseconds duration)
    {
        int count = 0;
        // The copy is walked after pending is pruned, so matching and already cancelled sleeps are
        // off the list before any is woken. Example: with sleeps of 500 ms, 500 ms and 1 s,
        // elapse(500 ms) returns 2 and leaves the 1 s sleep waiting.
        const QList<Sleep> due = *pending;
        pending->removeIf([&](const Sleep &sleep) { return sleep.duration == duration || sleep.wake.isCancelled(); });
        for (const Sleep &sleep : due) {
            if (sleep.duration == duration && !sleep.wake.isCancelled()) {
                ++count;
                sleep.wake.cancel();
            }
        }
        return count;
    }
};
