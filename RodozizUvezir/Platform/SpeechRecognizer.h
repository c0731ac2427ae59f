#pragma once

#include "AudioInput.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Speech recognition as the speech service drives it: a request takes audio
// buffers from any thread; a task reports partial texts, a final flag per
// segment, and errors with a code and a description on a thread of its own.
struct RecognitionResult
{
    QString text;
    bool isFinal = false;
};

struct RecognitionError
{
    int code = 0;
    QString description;
};

class RecognitionRequest
{
public:
    virtual ~RecognitionRequest() = default;
    // Safe from any thread; may wait briefly while the recogniser catches up.
    virtual void append(const AudioBuffer &buffer) = 0;
    virtual void endAudio() = 0;
};

class RecognitionTask
{
public:
    virtual ~RecognitionTask() = default;
    // Ends the task; it reports the cancellation as an error.
    virtual void cancel() = 0;
};

class SpeechRecognizer
{
public:
    // The code a cancelled task reports.
    static constexpr int cancelledCode = 216;

    using Handler = std::function<void(std::optional<RecognitionResult>, std::optional<RecognitionError>)>;

    virtual ~SpeechRecognizer() = default;
    virtual bool isAvailable() const = 0;
    virtual QString localeIdentifier() const = 0;
    // A request with partial results on; nothing when none can be made.
    virtual std::shared_ptr<RecognitionRequest> makeRequest() = 0;
    virtual std::shared_ptr<RecognitionTask> startTask(std::shared_ptr<RecognitionRequest> request,
                                                       Handler handler) = 0;
};

// PocketSphinx with a model on disk. It downmixes and resamples to 16 kHz,
// decodes on a thread of its own, ends a segment when voice activity falls
// (or after a long stretch of speech, so memory stays bounded) and goes on
// with a new utterance. Audio a request takes before its task starts is kept
// (up to half a minute) and decoded once the task has started.
class PocketSphinxRecognizer : public SpeechRecognizer
{
public:
    struct Model
    {
        QString acousticModel;
        QString languageModel;
        QString dictionary;
        // For tests: a JSGF grammar or a keyword list in place of the language model.
        QString grammarFile;
        QString keywordFile;

        // Debian's en-us model.
        static Model debianEnUs();
        bool filesExist() const;
    };

    explicit PocketSphinxRecognizer(Model model);
    ~PocketSphinxRecognizer() override;

    bool isAvailable() const override;
    QString localeIdentifier() const override { return QStringLiteral("en-US"); }
    std::shared_ptr<RecognitionRequest> makeRequest() override;
    std::shared_ptr<RecognitionTask> startTask(std::shared_ptr<RecognitionRequest> request, Handler handler) override;

    class Engine;

private:
    Model m_model;
    std::shared_ptr<Engine> m_engine;
};

// The recogniser the studio uses for a locale; nothing for locales it has no model for.
std::unique_ptr<SpeechRecognizer> makePlatformRecognizer(const QString &locale);

// Linux has no per-application microphone permission; speech recognition is
// authorised (3) when the recogniser's model is installed.
class SpeechPermissions
{
public:
    static constexpr int authorized = 3;
    static constexpr int restricted = 2;

    virtual ~SpeechPermissions() = default;
    virtual bool microphoneGranted() { return true; }
    virtual int speechAuthorizationStatus();
};
