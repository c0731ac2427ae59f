#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// A speech voice of the system, as the voice picker and the speakers see it.
struct SystemVoice
{
    enum class Quality { Default, Enhanced, Premium };

    QString identifier;
    QString name;
    QString language; // a language tag such as "en-GB"
    Quality quality = Quality::Default;
    bool isPersonalVoice = false;

    bool operator==(const SystemVoice &other) const = default;

    // "premium", "enhanced" or "default".
    static QString qualityWord(Quality quality);
};

// The system's speech voices. On Linux these are espeak-ng's.
class SystemVoices
{
public:
    virtual ~SystemVoices() = default;
    // Every voice, in the system's listing order.
    virtual QList<SystemVoice> voices() = 0;
    // The system's voice for a full language tag such as "en-US", if any.
    virtual std::optional<SystemVoice> voiceForLanguage(const QString &language) = 0;
    // The first of the user's preferred languages, "en-US" when there is none.
    virtual QString userLanguage() const = 0;

    static std::shared_ptr<SystemVoices> platformDefault();

    // "en-gb" -> "en-GB", "pt-br" -> "pt-BR", "zh-hans" -> "zh-Hans".
    static QString normalisedLanguage(const QString &tag);
    // Parses the listing of `espeak-ng --voices`.
    static QList<SystemVoice> parseEspeakVoices(const QString &listing);
};

// Speaks whole texts with a system voice and reports start, finish and cancel.
class SpeechSynthesizer : public QObject
{
    Q_OBJECT
public:
    struct Utterance
    {
        QString text;
        std::optional<SystemVoice> voice;
        double rateFactor = 1.0; // of the engine's default rate
        double pitchFactor = 1.0;
        double volume = 1.0;
    };

    // Whether an engine loaded; an unavailable synthesizer speaks nothing.
    virtual bool isAvailable() const = 0;
    // The engine's name for labels, such as "flite".
    virtual QString engineName() const = 0;
    virtual bool isSpeaking() const = 0;
    virtual void speak(const Utterance &utterance) = 0;
    // Stops at once, not at the end of a word; `cancelled` follows.
    virtual void stopNow() = 0;

    // Qt TextToSpeech on speech-dispatcher, else flite.
    static std::shared_ptr<SpeechSynthesizer> platformDefault();

signals:
    void started();
    void finished();
    void cancelled();

protected:
    explicit SpeechSynthesizer(QObject *parent = nullptr) : QObject(parent) {}
};
