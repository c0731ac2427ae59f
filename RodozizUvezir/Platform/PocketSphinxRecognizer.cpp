/*
 * Speech recognition with PocketSphinx on one background thread per recognizer. Requests and tasks
 * only push jobs onto the engine's bounded queue. The thread handles those jobs in order: it
 * resamples audio to 16 kHz mono 16-bit, feeds the single decoder, and calls the task's handler
 * from that thread with partial and final texts. Audio that arrives before its start job is kept
 * and decoded once the task starts. All requests share the one decoder, so decoding a different
 * request closes the previous request's utterance.
 */
#include "SpeechRecognizer.h"

#include <QFileInfo>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The decoder is configured for this rate, and every buffer is converted to it.
constexpr double decoderRate = 16000;
// Once this many jobs are queued, appends make their caller wait; other job kinds are never held
// back.
constexpr size_t queueLimit = 64;
// A partial text at most every half second of speech.
constexpr qint64 partialEverySamples = 8000;
// A stretch of speech this long ends its segment, so one utterance never grows without bound.
constexpr qint64 maxSegmentSamples = 30 * 16000;
// Audio that reaches a request before its task starts waits for the task, up to this much.
constexpr double earlyAudioLimitSeconds = 30;

// Streams float samples at any rate into 16 kHz: linear interpolation when
// going up, the mean over each output step when going down.
class Resampler
{
public:
    // Input that does not yet fill an output step stays in m_pending, and m_position is the
    // fractional read point, so output runs on across buffers. At 48 kHz the step is 3: 480
    // samples give 159 outputs (positions 0 to 474), 477 are consumed and 3 carry over. At 8 kHz
    // the step is 0.5: 100 samples give 198 outputs and 1 carries over. The window keeps index+1
    // and position+step in range.
    void push(const std::vector<float> &samples, double inputRate, std::vector<qint16> &out)
    {
        if (inputRate <= 0)
            return;
        m_pending.insert(m_pending.end(), samples.begin(), samples.end());
        const double step = inputRate / decoderRate;
        const double window = std::max(step, 1.0);
        while (m_position + window < double(m_pending.size())) {
            float value;
            if (step <= 1.0) {
                const size_t index = size_t(m_position);
                const double fraction = m_position - double(index);
                value = float(m_pending[index] * (1.0 - fraction) + m_pending[index + 1] * fraction);
            } else {
                const size_t first = size_t(m_position);
                const size_t last = std::min(m_pending.size(), size_t(m_position + step));
                double sum = 0;
                for (size_t i = first; i < last; ++i)
                    sum += m_pending[i];
                value = float(sum / double(std::max<size_t>(1, last - first)));
            }
            out.push_back(qint16(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
            m_position += step;
        }
        const size_t consumed = size_t(m_position);
        m_pending.erase(m_pending.begin(), m_pending.begin() + qsizetype(consumed));
        m_position -= double(consumed);
    }

private:
    std::vector<float> m_pending;
    double m_position = 0;
};

QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

// Owns the thread, the job queue and the decoder. Requests and tasks hold it only weakly, so once
// it is gone their calls do nothing. The thread starts on the first push.
class PocketSphinxRecognizer::Engine : public std::enable_shared_from_this<Engine>
{
public:
    struct Request;

    enum class JobKind { append, endAudio, cancel, start };
    struct Job
    {
        JobKind kind;
        std::shared_ptr<Request> request;
        AudioBuffer buffer;
        Handler handler;
    };

    // Only the decoding thread touches the fields below `closed`.
    struct Request : RecognitionRequest, std::enable_shared_from_this<Request>
    {
        std::weak_ptr<Engine> engine;
        bool closed = false; // guarded by the engine's mutex
        Handler handler;
        bool started = false;
        // Buffers that arrived before the start job, with their total length in seconds.
        std::deque<AudioBuffer> early;
        double earlySeconds = 0;
        Resampler resampler;
        bool uttStarted = false;
        // Set when the decoder first reports speech and kept until the segment ends, so the chunk
        // in which speech stops is still counted.
        bool inSpeech = false;
        qint64 speechSamples = 0;
        qint64 samplesSincePartial = 0;
        QString lastPartial;

        void append(const AudioBuffer &buffer) override
        {
            if (auto owner = engine.lock())
                owner->push({JobKind::append, shared_from_this(), buffer, {}});
        }
        void endAudio() override
        {
            if (auto owner = engine.lock())
                owner->push({JobKind::endAudio, shared_from_this(), {}, {}});
        }
    };

    struct Task : RecognitionTask
    {
        std::weak_ptr<Engine> engine;
        std::weak_ptr<Request> request;
        // Does nothing once the engine or the request is gone.
        void cancel() override
        {
            auto owner = engine.lock();
            auto target = request.lock();
            if (owner && target)
                owner->push({JobKind::cancel, target, {}, {}});
        }
    };

    explicit Engine(Model model) : m_model(std::move(model)) {}

    // Quitting wakes both the thread and any caller blocked on a full queue. Jobs still queued are
    // not handled. The decoder is freed only after the thread has stopped.
    ~Engine()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        if (m_decoder)
            ps_free(m_decoder);
    }

    // An append waits while 64 jobs are queued, and gives up if the engine quits or its request
    // closes in the meantime. endAudio and cancel close their request and remove its queued
    // appends, so any append blocked at that moment returns without queuing.
    void push(Job job)
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        if (job.kind == JobKind::append) {
            m_wake.wait(lock, [&] { return m_quit || job.request->closed || m_jobs.size() < queueLimit; });
            if (m_quit || job.request->closed)
                return;
        } else if (job.kind == JobKind::cancel || job.kind == JobKind::endAudio) {
            // Audio still waiting for a finished request is never decoded.
            job.request->closed = true;
            std::erase_if(m_jobs, [&](const Job &queued) {
                return queued.request == job.request && queued.kind == JobKind::append;
            });
        }
        m_jobs.push_back(std::move(job));
        lock.unlock();
        // Wakes the thread, and also pushers waiting on the same condition, which recheck the
        // queue limit.
        m_wake.notify_all();
    }

private:
    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_quit || !m_jobs.empty(); });
                if (m_quit)
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Popping frees a slot, so callers blocked on a full queue are woken here.
            m_wake.notify_all();
            handle(job);
        }
    }

    // Loads the decoder on first use, and a failed load is remembered and never retried. The
    // search is the grammar file if one is set, else the keyword file, else the language model,
    // the same order filesExist checks. err_set_logfp and -logfn both turn off the library's
    // logging.
    bool ensureDecoder()
    {
        if (m_decoder || m_loadFailed)
            return m_decoder != nullptr;
        QByteArray searchKey = "-lm";
        QByteArray searchFile = local(m_model.languageModel);
        if (!m_model.grammarFile.isEmpty()) {
            searchKey = "-jsgf";
            searchFile = local(m_model.grammarFile);
        } else if (!m_model.keywordFile.isEmpty()) {
            searchKey = "-kws";
            searchFile = local(m_model.keywordFile);
        }
        const QByteArray acoustic = local(m_model.acousticModel);
        const QByteArray dictionary = local(m_model.dictionary);
        err_set_logfp(nullptr);
        cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-dict",
                                       dictionary.constData(), searchKey.constData(), searchFile.constData(),
                                       "-samprate", "16000", "-logfn", "/dev/null", nullptr);
        m_decoder = config ? ps_init(config) : nullptr;
        if (config)
            cmd_ln_free_r(config);
        m_loadFailed = !m_decoder;
        return m_decoder != nullptr;
    }

    // Runs on the decoding thread in queue order. endAudio closes the utterance without reading a
    // hypothesis; texts reach the handler only from decode. cancel also reports cancelledCode,
    // then clears the handler so nothing more reaches it.
    void handle(Job &job)
    {
        Request &request = *job.request;
        switch (job.kind) {
        case JobKind::start:
            begin(request, std::move(job.handler));
            return;
        case JobKind::append:
            if (request.started)
                decode(request, job.buffer);
            else
                keepEarly(request, std::move(job.buffer));
            return;
        case JobKind::endAudio:
            release(request);
            return;
        case JobKind::cancel:
            release(request);
            if (request.handler)
                request.handler(std::nullopt,
                                RecognitionError{cancelledCode, QStringLiteral("Recognition request was cancelled")});
            request.handler = nullptr;
            return;
        }
    }

    // The input starts before the task, and a busy moment between the two can
    // let a whole phrase through first; decoded with no one to tell, its text
    // would be lost.
    void keepEarly(Request &request, AudioBuffer buffer)
    {
        // A buffer with no rate is dropped, because its length in seconds cannot be known. Past 30
        // seconds the oldest buffers go first, so forty 1-second buffers leave the last thirty.
        if (buffer.sampleRate <= 0)
            return;
        request.earlySeconds += double(buffer.frameLength) / buffer.sampleRate;
        request.early.push_back(std::move(buffer));
        while (request.earlySeconds > earlyAudioLimitSeconds) {
            const AudioBuffer &oldest = request.early.front();
            request.earlySeconds -= double(oldest.frameLength) / oldest.sampleRate;
            request.early.pop_front();
        }
    }

    // The handler is set before the decoder loads, so a load failure reaches it as error code 1.
    // In that case the early audio is dropped, and later appends decode nothing because the failed
    // load is remembered.
    void begin(Request &request, Handler handler)
    {
        request.handler = std::move(handler);
        request.started = true;
        std::deque<AudioBuffer> early = std::exchange(request.early, {});
        request.earlySeconds = 0;
        if (!ensureDecoder()) {
            if (request.handler)
                request.handler(std::nullopt, RecognitionError{1, QStringLiteral("recognizer could not load its model")});
            return;
        }
        for (const AudioBuffer &buffer : early)
            decode(request, buffer);
    }

    // Ends the decoder's utterance only when this request owns it, so releasing a request that
    // never decoded leaves another request's utterance open.
    void release(Request &request)
    {
        request.early.clear();
        request.earlySeconds = 0;
        if (m_current.get() == &request) {
            ps_end_utt(m_decoder);
            m_current.reset();
        }
        request.uttStarted = false;
    }

    void report(Request &request, const QString &text, bool isFinal)
    {
        if (request.handler)
            request.handler(RecognitionResult{text, isFinal}, std::nullopt);
    }

    QString hypothesis() const
    {
        const char *text = ps_get_hyp(m_decoder, nullptr);
        return text ? QString::fromUtf8(text).trimmed() : QString();
    }

    // Mixes the channels to mono by averaging them; a channel shorter than frameLength adds zeros
    // for the rest. The result is resampled and fed to the decoder.
    void decode(Request &request, const AudioBuffer &buffer)
    {
        if (!ensureDecoder() || buffer.frameLength <= 0 || !buffer.hasFloatData())
            return;
        std::vector<float> mono(size_t(buffer.frameLength), 0.0f);
        for (const std::vector<float> &channel : buffer.channels)
            for (size_t i = 0; i < mono.size() && i < channel.size(); ++i)
                mono[i] += channel[i] / float(buffer.channelCount());
        std::vector<qint16> samples;
        request.resampler.push(mono, buffer.sampleRate, samples);
        if (samples.empty())
            return;
        // The decoder holds one utterance at a time. Another request's utterance is ended, without
        // reporting its text, before this one starts.
        if (m_current.get() != &request) {
            if (m_current)
                release(*m_current);
            ps_start_utt(m_decoder);
            m_current = request.shared_from_this();
            request.uttStarted = true;
            request.inSpeech = false;
            request.speechSamples = 0;
        }
        ps_process_raw(m_decoder, samples.data(), samples.size(), FALSE, FALSE);
        const bool inSpeech = ps_get_in_speech(m_decoder);
        if (inSpeech)
            request.inSpeech = true;
        // Audio before the first speech is fed to the decoder but counts toward no segment or
        // partial.
        if (!request.inSpeech)
            return;
        request.speechSamples += qint64(samples.size());
        request.samplesSincePartial += qint64(samples.size());
        // A segment ends when the decoder leaves speech, or after 480000 samples (30 seconds) of
        // it. Its hypothesis becomes the final text, and a new utterance starts at once so the
        // next segment has one open. An empty hypothesis is not reported.
        if (!inSpeech || request.speechSamples >= maxSegmentSamples) {
            ps_end_utt(m_decoder);
            const QString text = hypothesis();
            ps_start_utt(m_decoder);
            request.inSpeech = false;
            request.speechSamples = 0;
            request.samplesSincePartial = 0;
            request.lastPartial.clear();
            if (!text.isEmpty())
                report(request, text, true);
            return;
        }
        // Every 8000 samples the running hypothesis is sent as a partial, unless it is empty or
        // the same as the last partial sent.
        if (request.samplesSincePartial >= partialEverySamples) {
            request.samplesSincePartial = 0;
            const QString text = hypothesis();
            if (!text.isEmpty() && text != request.lastPartial) {
                request.lastPartial = text;
                report(request, text, false);
            }
        }
    }

    Model m_model;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_quit = false;
    std::thread m_thread;
    ps_decoder_t *m_decoder = nullptr;
    bool m_loadFailed = false;
    // The request whose utterance the decoder holds open.
    std::shared_ptr<Request> m_current;
};

PocketSphinxRecognizer::Model PocketSphinxRecognizer::Model::debianEnUs()
{
    const QString root = QStringLiteral("/usr/share/pocketsphinx/model/en-us/");
    return {root + QStringLiteral("en-us"), root + QStringLiteral("en-us.lm.bin"),
            root + QStringLiteral("cmudict-en-us.dict"), {}, {}};
}

// Checks the acoustic model directory and its mdef, the dictionary, and only the one search file
// ensureDecoder will use.
bool PocketSphinxRecognizer::Model::filesExist() const
{
    const QString search = !grammarFile.isEmpty() ? grammarFile : !keywordFile.isEmpty() ? keywordFile : languageModel;
    return QFileInfo(acousticModel).isDir() && QFileInfo(acousticModel + QStringLiteral("/mdef")).isFile()
           && QFileInfo(dictionary).isFile() && QFileInfo(search).isFile();
}

PocketSphinxRecognizer::PocketSphinxRecognizer(Model model)
    : m_model(std::move(model)), m_engine(std::make_shared<Engine>(m_model))
{
}

PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

bool PocketSphinxRecognizer::isAvailable() const
{
    return m_model.filesExist();
}

std::shared_ptr<RecognitionRequest> PocketSphinxRecognizer::makeRequest()
{
    auto request = std::make_shared<Engine::Request>();
    request->engine = m_engine;
    return request;
}

// Accepts only this engine's request type; any other request yields nullptr. Appends pushed before
// this start job are handled first, so they are kept as early audio.
std::shared_ptr<RecognitionTask> PocketSphinxRecognizer::startTask(std::shared_ptr<RecognitionRequest> request,
                                                                   Handler handler)
{
    auto own = std::dynamic_pointer_cast<Engine::Request>(request);
    if (!own)
        return nullptr;
    m_engine->push({Engine::JobKind::start, own, {}, std::move(handler)});
    auto task = std::make_shared<Engine::Task>();
    task->engine = m_engine;
    task->request = own;
    return task;
}

std::unique_ptr<SpeechRecognizer> makePlatformRecognizer(const QString &locale)
{
    // Only en-US has a recognizer; any other locale gets nullptr.
    if (locale != QStringLiteral("en-US"))
        return nullptr;
    return std::make_unique<PocketSphinxRecognizer>(PocketSphinxRecognizer::Model::debianEnUs());
}

int SpeechPermissions::speechAuthorizationStatus()
{
    // Nothing is asked of the user. Speech counts as authorized exactly when the default model's
    // files are installed.
    return PocketSphinxRecognizer::Model::debianEnUs().filesExist() ? authorized : restricted;
}
