/*
 * Provides the Linux voice list and speech output. Voices come from parsing `espeak-ng --voices`
 * once per EspeakVoices object and caching the result. Speech goes through a Qt TextToSpeech
 * engine that is chosen lazily on first use. The synthesizer keeps three flags: pending after
 * say(), speaking once the engine reports Speaking, and stopping after stopNow(). follow() turns
 * the engine's state changes into started, finished or cancelled, and endUtterance clears the
 * flags and posts the end signal through the event loop.
 */
#include "SystemVoices.h"

#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTextToSpeech>

QString SystemVoice::qualityWord(Quality quality)
{
    switch (quality) {
    case Quality::Premium:
        return QStringLiteral("premium");
    case Quality::Enhanced:
        return QStringLiteral("enhanced");
    case Quality::Default:
        // Default leaves the switch, so it and any value outside the enum reach the shared
        // "default" return.
        break;
    }
    return QStringLiteral("default");
}

QString SystemVoices::normalisedLanguage(const QString &tag)
{
    // Hyphens and underscores both separate, and empty parts are dropped, so "_en__gb " gives
    // "en-GB".
    QStringList parts = tag.trimmed().split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    bool privateUse = false; // everything after a singleton such as "x" stays lower case
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString &part = parts[i];
        // A one-character subtag after the first part switches on lower case for every part from
        // there on, so "en-x-GB" gives "en-x-gb".
        if (i > 0 && part.size() == 1)
            privateUse = true;
        // Otherwise the first part is lower-cased, two-letter parts are upper-cased, four-letter
        // parts are title-cased and the rest are lower-cased: "zh_hans_cn" gives "zh-Hans-CN".
        if (i == 0 || privateUse)
            part = part.toLower();
        else if (part.size() == 2)
            part = part.toUpper();
        else if (part.size() == 4)
            part = part.left(1).toUpper() + part.mid(1).toLower();
        else
            part = part.toLower();
    }
    return parts.join(QLatin1Char('-'));
}

// Lines such as " 2  en-gb           --/M      English_(Great_Britain) gmw/en  (en 2)".
QList<SystemVoice> SystemVoices::parseEspeakVoices(const QString &listing)
{
    QList<SystemVoice> voices;
    const QStringList lines = listing.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // simplified() collapses runs of blanks, so the fields fall by column: in the example, [0]
        // "2", [1] "en-gb", [2] "--/M", [3] "English_(Great_Britain)", [4] "gmw/en".
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() < 5 || fields[0] == QLatin1String("Pty"))
            continue;
        bool priority = false;
        // A first field that is not an integer also skips the line.
        fields[0].toInt(&priority);
        if (!priority)
            continue;
        SystemVoice voice;
        voice.language = normalisedLanguage(fields[1]);
        // "English_(Great_Britain)" becomes "English (Great Britain)"; quality stays Default.
        voice.name = QString(fields[3]).replace(QLatin1Char('_'), QLatin1Char(' '));
        voice.identifier = fields[4];
        voices.append(voice);
    }
    return voices;
}

namespace {

class EspeakVoices : public SystemVoices
{
public:
    QList<SystemVoice> voices() override
    {
        // The flag is set before reading, so a listing that fails or comes back empty is not read
        // again.
        if (!m_loaded) {
            m_loaded = true;
            m_voices = parseEspeakVoices(listing());
        }
        return m_voices;
    }

    std::optional<SystemVoice> voiceForLanguage(const QString &language) override
    {
        for (const SystemVoice &voice : voices()) {
            // The whole tag must match, ignoring case, so "en" does not match "en-GB". The first
            // voice in listing order wins.
            if (voice.language.compare(language, Qt::CaseInsensitive) == 0)
                return voice;
        }
        return std::nullopt;
    }

    QString userLanguage() const override
    {
        static const QRegularExpression tag(QStringLiteral("^[A-Za-z]{2,3}([-_][A-Za-z0-9]+)*$"));
        const QStringList languages = QLocale::system().uiLanguages();
        // Only the first preferred language counts. If it is not a tag of two or three letters
        // with optional subtags, the result is "en-US" even when later languages exist.
        if (!languages.isEmpty() && tag.match(languages.first()).hasMatch())
            return normalisedLanguage(languages.first());
        return QStringLiteral("en-US");
    }

private:
    // Read once per process; the listing comes from local files and is quick.
    static QString listing()
    {
        QProcess process;
        process.start(QStringLiteral("espeak-ng"), {QStringLiteral("--voices")});
        // A listing that has not finished within five seconds is killed and briefly waited on,
        // giving an empty listing. This also covers an espeak-ng that never started.
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(1000);
            return {};
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    bool m_loaded = false;
    QList<SystemVoice> m_voices;
};

class QtSpeechSynthesizer : public SpeechSynthesizer
{
public:
    // An engine that fell into its error state (no sound server, say) speaks no more.
    bool isAvailable() const override
    {
        const QTextToSpeech *speech = engine();
        return speech && speech->state() != QTextToSpeech::Error;
    }
    QString engineName() const override
    {
        // engine() is called only for its side effect: it sets m_engine when an engine loads, and
        // m_engine stays empty when none did.
        engine();
        return m_engine;
    }
    bool isSpeaking() const override { return m_pending || m_speaking; }

    void speak(const Utterance &utterance) override
    {
        if (!engine())
            return;
        // The voice is matched by display name. With no match the engine keeps its current voice;
        // when several voices share the name, the last one is set.
        if (utterance.voice) {
            const QList<QVoice> voices = m_speech->availableVoices();
            for (const QVoice &voice : voices) {
                if (voice.name() == utterance.voice->name)
                    m_speech->setVoice(voice);
            }
        }
        // Qt's rate and pitch run from -1 to 1 around the engine's default.
        m_speech->setRate(qBound(-1.0, utterance.rateFactor - 1.0, 1.0));
        // For example, a factor of 1.5 gives 0.5, while factors above 2 or below 0 are clamped, so
        // 3.0 gives 1.
        m_speech->setPitch(qBound(-1.0, utterance.pitchFactor - 1.0, 1.0));
        m_speech->setVolume(utterance.volume);
        // Clearing m_stopping keeps an earlier stop from marking this utterance as cancelled.
        // m_pending keeps isSpeaking true until the utterance ends.
        m_stopping = false;
        m_pending = true;
        m_speech->say(utterance.text);
        // A say() that leaves the engine in its error state ends the utterance at once as
        // cancelled.
        if (m_speech->state() == QTextToSpeech::Error)
            endUtterance(true);
    }

    void stopNow() override
    {
        // Nothing is stopped while idle, so no cancelled signal is sent then.
        if (!isSpeaking())
            return;
        m_stopping = true;
        m_speech->stop(QTextToSpeech::BoundaryHint::Immediate);
        // If the engine never reached Speaking, the cancel is reported here. While speaking,
        // follow() reports it when the engine leaves that state.
        if (!m_speaking)
            endUtterance(true);
    }

private:
    // Loading an engine loads its plugin and, for speech-dispatcher, starts
    // the daemon: that waits for the first utterance, not for start-up.
    QTextToSpeech *engine() const
    {
        // The engines are tried only once: when none loads, every later call returns null.
        if (m_triedEngines)
            return m_speech.get();
        m_triedEngines = true;
        const QStringList engines = QTextToSpeech::availableEngines();
        // speechd is preferred over flite. A listed engine that starts in its error state is
        // skipped for the next one.
        for (const char *preferred : {"speechd", "flite"}) {
            const QString engine = QString::fromLatin1(preferred);
            if (!engines.contains(engine))
                continue;
            auto speech = std::make_unique<QTextToSpeech>(engine);
            if (speech->state() == QTextToSpeech::Error)
                continue;
            m_engine = engine;
            m_speech = std::move(speech);
            break;
        }
        if (m_speech) {
            // The method is const for its callers, so the connection needs a non-const receiver.
            // It is made once, when an engine loads.
            auto *self = const_cast<QtSpeechSynthesizer *>(this);
            connect(m_speech.get(), &QTextToSpeech::stateChanged, self, &QtSpeechSynthesizer::follow);
        }
        return m_speech.get();
    }

    void follow(QTextToSpeech::State state)
    {
        if (state == QTextToSpeech::Speaking) {
            // Repeated Speaking states send started only once per utterance.
            if (!m_speaking) {
                m_speaking = true;
                emit started();
            }
            return;
        }
        // Any other state ends a live utterance, as cancelled when stopNow asked for it or the
        // engine erred, otherwise as finished. States that arrive while idle are ignored.
        if (isSpeaking())
            endUtterance(m_stopping || state == QTextToSpeech::Error);
    }

    // Every utterance ends with exactly one report, also one that never started.
    void endUtterance(bool cancelledNow)
    {
        m_pending = false;
        m_speaking = false;
        // Queued, so the signal is delivered from the event loop after the current call has
        // returned, never from inside speak(), stopNow() or follow().
        QMetaObject::invokeMethod(
            this, [this, cancelledNow] { cancelledNow ? emit cancelled() : emit finished(); }, Qt::QueuedConnection);
    }

    // Mutable because the engine loads lazily inside the const accessors.
    mutable bool m_triedEngines = false;
    mutable QString m_engine;
    mutable std::unique_ptr<QTextToSpeech> m_speech;
    bool m_pending = false;
    bool m_speaking = false;
    bool m_stopping = false;
};

} // namespace

std::shared_ptr<SystemVoices> SystemVoices::platformDefault()
{
    // Each call makes a fresh object, so cached voice listings are not shared between instances.
    return std::make_shared<EspeakVoices>();
}

std::shared_ptr<SpeechSynthesizer> SpeechSynthesizer::platformDefault()
{
    return std::make_shared<QtSpeechSynthesizer>();
}
