/*
 * Drives the image studio against a ComfyUI server. Settings are read once from UserDefaults under
 * settingsPrefix and written back by persist. probe fetches the checkpoint names and the queue
 * text. generate builds a fixed seven-node text-to-image graph, submits it and polls its history
 * until outputs, failure or the poll limit. Result pictures are lent to ComfyImageProvider, and
 * only about heldPictures stay held, favouring cards on screen; others reload when shown again.
 * Every coroutine re-checks a QPointer after each await, because the model may be destroyed while
 * it waits.
 */
#include "ComfyStudioModel.h"

#include "ComfyImageProvider.h"
#include "Platform/Async.h"
#include "Platform/Endpoints.h"
#include "Platform/UserDefaults.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QUuid>

#include <cmath>
#include <utility>

const QString ComfyStudioModel::settingsPrefix = QStringLiteral("RodozizUvezir.ComfyUI.");

namespace {

const QString comfyDefaultPrompt = QStringLiteral(
    "cinematic product concept render of a calm AI design studio, premium mac app interface, crisp details");
const QString comfyDefaultNegative =
    QStringLiteral("blurry, low quality, distorted text, watermark, extra fingers");

QString comfyKey(const char *name)
{
    return ComfyStudioModel::settingsPrefix + QLatin1String(name);
}

// The settings file keeps text: a number that does not read as a finite one
// counts as missing (0).
double comfyStoredNumber(const char *name)
{
    const double value = UserDefaults::standard().value(comfyKey(name)).toString().trimmed().toDouble();
    return std::isfinite(value) ? value : 0;
}

int comfyStoredInteger(const char *name, int fallbackForZero)
{
    // Truncates toward zero and clamps into int. Example: "1e12" gives INT_MAX, and "-0.7"
    // truncates to zero and so takes the fallback.
    const double value = std::trunc(comfyStoredNumber(name));
    const double bounded = std::clamp(value, double(std::numeric_limits<int>::min()),
                                      double(std::numeric_limits<int>::max()));
    return bounded == 0 ? fallbackForZero : static_cast<int>(bounded);
}

int comfyLatentSide(int side)
{
    // Rounds down to a multiple of 8 with a floor of 64. Examples: 1030 gives 1024, 50 gives 64,
    // and -10 gives -8 and then 64.
    return std::max(64, side - side % 8);
}

QJsonArray comfyLink(const char *node, int output)
{
    // A link is a two-element array of a node id and an output index; the graph below wires nodes
    // together with these.
    return QJsonArray{QString::fromLatin1(node), output};
}

QJsonObject comfyNode(const char *classType, const QJsonObject &inputs)
{
    return QJsonObject{{QStringLiteral("class_type"), QString::fromLatin1(classType)},
                       {QStringLiteral("inputs"), inputs}};
}

QCoro::Task<bool> comfyRealSleep(std::chrono::milliseconds duration)
{
    // The default m_sleep. It resolves false when cancelled, which pollForResult reports as a
    // "cancelled" error.
    return cancellableSleep(duration);
}

} // namespace

// The default seed source returns values from 0 through largestSeed inclusive. Its bound is
// computed in 64 bits, so largestSeed + 1 cannot overflow int.
ComfyStudioModel::ComfyStudioModel(QObject *parent)
    : QObject(parent)
    , m_sleep(comfyRealSleep)
    , m_seedSource([] { return static_cast<int>(QRandomGenerator::global()->bounded(qint64(largestSeed) + 1)); })
{
    // Settings are read only here. Setters do not store anything; values reach storage when probe
    // or generate calls persist.
    load();
}

ComfyStudioModel::~ComfyStudioModel()
{
    // The lent table is static and outlives this model, so each result's picture is taken back
    // here.
    for (const ComfyImageResult &result : std::as_const(m_images))
        ComfyImageProvider::takeBack(result.id);
}

void ComfyStudioModel::classBegin()
{
    QQmlEngine *engine = qmlEngine(this);
    // There is one provider per engine under providerId. A later model in the same engine reuses
    // it, and any provider serves every model's pictures through the shared table.
    if (engine && !engine->imageProvider(QLatin1String(ComfyImageProvider::providerId)))
        engine->addImageProvider(QLatin1String(ComfyImageProvider::providerId), new ComfyImageProvider);
}

void ComfyStudioModel::load()
{
    const UserDefaults &defaults = UserDefaults::standard();
    m_baseURLString = defaults.string(comfyKey("baseURL"), Endpoints::value(Endpoints::comfyUI));
    m_selectedCheckpoint = defaults.string(comfyKey("checkpoint"));
    m_prompt = defaults.string(comfyKey("prompt"), comfyDefaultPrompt);
    m_negativePrompt = defaults.string(comfyKey("negative"), comfyDefaultNegative);
    m_width = comfyStoredInteger("width", 1024);
    m_height = comfyStoredInteger("height", 1024);
    m_steps = comfyStoredInteger("steps", 24);
    // A cfg of 0, whether missing or unreadable, becomes 7.0; a stored 6.5 is kept.
    const double cfg = comfyStoredNumber("cfg");
    m_cfg = cfg == 0 ? 7.0 : cfg;
    m_sampler = defaults.string(comfyKey("sampler"), QStringLiteral("euler"));
    m_scheduler = defaults.string(comfyKey("scheduler"), QStringLiteral("normal"));
    // The fallback is 0, so a stored 0 and a missing seed both read as 0.
    m_seed = comfyStoredInteger("seed", 0);
    // A boolean comes back from the file as its text.
    const QString random = defaults.value(comfyKey("randomSeed")).toString();
    // Any text other than exactly "false", including a missing key, turns random seeds on.
    m_randomizeSeed = random != QLatin1String("false");
}

void ComfyStudioModel::persist() const
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(comfyKey("baseURL"), m_baseURLString);
    defaults.setValue(comfyKey("checkpoint"), m_selectedCheckpoint);
    defaults.setValue(comfyKey("prompt"), m_prompt);
    defaults.setValue(comfyKey("negative"), m_negativePrompt);
    defaults.setValue(comfyKey("width"), m_width);
    defaults.setValue(comfyKey("height"), m_height);
    defaults.setValue(comfyKey("steps"), m_steps);
    defaults.setValue(comfyKey("cfg"), m_cfg);
    defaults.setValue(comfyKey("sampler"), m_sampler);
    defaults.setValue(comfyKey("scheduler"), m_scheduler);
    defaults.setValue(comfyKey("seed"), m_seed);
    defaults.setValue(comfyKey("randomSeed"), m_randomizeSeed);
    // Writes at once, so settings survive even if the app ends before the next save.
    defaults.sync();
}

QStringList ComfyStudioModel::samplers()
{
    return {QStringLiteral("euler"),         QStringLiteral("euler_ancestral"),
            QStringLiteral("heun"),          QStringLiteral("dpm_2"),
            QStringLiteral("dpm_2_ancestral"), QStringLiteral("lms"),
            QStringLiteral("dpm_fast"),      QStringLiteral("dpm_adaptive"),
            QStringLiteral("dpmpp_2s_ancestral"), QStringLiteral("dpmpp_sde"),
            QStringLiteral("dpmpp_2m"),      QStringLiteral("ddim")};
}

QStringList ComfyStudioModel::schedulers()
{
    return {QStringLiteral("normal"),      QStringLiteral("karras"), QStringLiteral("exponential"),
            QStringLiteral("sgm_uniform"), QStringLiteral("simple"), QStringLiteral("ddim_uniform")};
}

// Maps each connection state to the chip's label and colour name. Online and Complete share green,
// and Offline shows its own message in secondary. The return after the switch only serves a kind
// value outside the enum.
ComfyStudioModel::Chip ComfyStudioModel::chip(const ComfyConnectionState &state)
{
    using Kind = ComfyConnectionState::Kind;
    switch (state.kind()) {
    case Kind::Idle:
        return {QStringLiteral("Not connected"), QStringLiteral("secondary")};
    case Kind::Probing:
        return {QStringLiteral("Checking ComfyUI"), QStringLiteral("orange")};
    case Kind::Online:
    case Kind::Complete:
        return {state.message(), QStringLiteral("green")};
    case Kind::Offline:
        return {state.message(), QStringLiteral("secondary")};
    case Kind::Running:
        return {state.message(), QStringLiteral("orange")};
    case Kind::Failed:
        return {state.message(), QStringLiteral("red")};
    }
    return {};
}

QVariantList ComfyStudioModel::imageCards() const
{
    QVariantList cards;
    for (const ComfyImageResult &result : m_images) {
        // Example: type "output" with subfolder "x" gives "output · x"; an empty subfolder leaves
        // just the type.
        const QString caption = result.subfolder.isEmpty() ? result.type
                                                           : result.type + QStringLiteral(" · ") + result.subfolder;
        cards.append(QVariantMap{{QStringLiteral("id"), result.id.toString(QUuid::WithoutBraces)},
                                 {QStringLiteral("filename"), result.filename},
                                 {QStringLiteral("caption"), caption},
                                 {QStringLiteral("url"), result.url},
                                 {QStringLiteral("hasImage"), result.hasPicture},
                                 {QStringLiteral("source"), ComfyImageProvider::source(result.id)}});
    }
    return cards;
}

void ComfyStudioModel::appeared()
{
    // Only an idle model probes on appearance. Returning to the page keeps an online, failed or
    // running state untouched.
    if (m_state.kind() == ComfyConnectionState::Kind::Idle)
        probe();
}

void ComfyStudioModel::openImage(int index) const
{
    // Indexes out of range are ignored.
    if (index >= 0 && index < m_images.size())
        QDesktopServices::openUrl(m_images.at(index).url);
}

QStringList ComfyStudioModel::checkpointChoices() const
{
    // A one-entry placeholder keeps the picker from being empty, and checkpointChoice reports 0
    // for it.
    return m_checkpoints.isEmpty() ? QStringList{QStringLiteral("No models loaded")} : m_checkpoints;
}

int ComfyStudioModel::checkpointChoice() const
{
    // -1 when the selected name is not among the listed checkpoints.
    return m_checkpoints.isEmpty() ? 0 : int(m_checkpoints.indexOf(m_selectedCheckpoint));
}

void ComfyStudioModel::chooseCheckpoint(int choice)
{
    // value() yields an empty name for an out-of-range choice, which clears the selection.
    setSelectedCheckpoint(m_checkpoints.value(choice));
}

std::optional<ComfyUIClient> ComfyStudioModel::client() const
{
    const QUrl url(m_baseURLString.trimmed(), QUrl::StrictMode);
    // StrictMode rejects loosely formed text. Any scheme starting with "http" passes, including
    // https.
    if (!url.isValid() || !url.scheme().startsWith(QLatin1String("http")))
        return std::nullopt;
    return ComfyUIClient(url);
}

QCoro::Task<> ComfyStudioModel::probe()
{
    QPointer<ComfyStudioModel> self(this);
    const std::optional<ComfyUIClient> client = this->client();
    if (!client) {
        setState(ComfyConnectionState::offline(QStringLiteral("Invalid ComfyUI URL")));
        co_return;
    }
    // Stores the URL and other settings before the first request, even if the server then turns
    // out to be offline.
    persist();
    setState(ComfyConnectionState::probing());
    // Both requests must succeed before anything changes: a failure at either one leaves the
    // checkpoint list and the selection as they were.
    const auto names = co_await client->checkpointModels();
    if (!self)
        co_return;
    if (!names.ok()) {
        setState(ComfyConnectionState::offline(names.error().description));
        co_return;
    }
    const auto queue = co_await client->queueStatusText();
    if (!self)
        co_return;
    if (!queue.ok()) {
        setState(ComfyConnectionState::offline(queue.error().description));
        co_return;
    }
    setCheckpoints(names.value());
    // Keeps a selection the server still offers. Otherwise it picks the first name, or empty when
    // the server lists none.
    if (m_selectedCheckpoint.isEmpty() || !m_checkpoints.contains(m_selectedCheckpoint))
        setSelectedCheckpoint(m_checkpoints.value(0));
    setState(ComfyConnectionState::online(queue.value()));
    // The second persist stores the checkpoint chosen above.
    persist();
}

QCoro::Task<> ComfyStudioModel::generate()
{
    QPointer<ComfyStudioModel> self(this);
    const std::optional<ComfyUIClient> client = this->client();
    if (!client) {
        setState(ComfyConnectionState::failed(QStringLiteral("Invalid ComfyUI URL")));
        co_return;
    }
    // Falls back to the first known checkpoint for this run without making it the stored
    // selection.
    const QString checkpoint = m_selectedCheckpoint.isEmpty() ? m_checkpoints.value(0) : m_selectedCheckpoint;
    if (checkpoint.isEmpty()) {
        setState(ComfyConnectionState::failed(
            QStringLiteral("No checkpoint selected. Start ComfyUI and refresh models.")));
        co_return;
    }
    // A random seed is clamped into 0 through largestSeed even if m_seedSource is replaced, and a
    // negative fixed seed becomes 0. setSeed then shows the seed actually used, and persist stores
    // it.
    const int seed = m_randomizeSeed ? std::clamp(m_seedSource(), 0, largestSeed) : std::max(0, m_seed);
    setSeed(seed);
    persist();

    // Last run's id, queue number, images and summary are cleared before submitting, so a failed
    // submission shows no stale results. setImages also takes back lent pictures.
    setCurrentPromptID(std::nullopt);
    setQueueNumber(std::nullopt);
    setImages({});
    setRawHistorySummary({});
    setState(ComfyConnectionState::running(QStringLiteral("Submitting workflow")));

    const QJsonObject graph = workflow(checkpoint, m_prompt, m_negativePrompt, m_width, m_height, m_steps, m_cfg,
                                       m_sampler, m_scheduler, seed);
    // Each submission gets a fresh random client id.
    const auto submission = co_await client->submit(graph, QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!self)
        co_return;
    if (!submission.ok()) {
        setState(ComfyConnectionState::failed(submission.error().description));
        co_return;
    }
    const QString promptID = submission.value().promptID;
    const std::optional<int> number = submission.value().number;
    setCurrentPromptID(promptID);
    setQueueNumber(number);
    // The first eight characters label the run in status text, as in "Queued #3 · " followed by
    // them.
    const QString shortID = promptID.left(8);
    setState(ComfyConnectionState::running(number ? QStringLiteral("Queued #%1 · %2").arg(*number).arg(shortID)
                                                  : QStringLiteral("Queued · ") + shortID));
    const std::optional<ComfyError> pollError = co_await pollForResult(*client, promptID);
    // Only an error is set here. Completion and timeout set their own state inside pollForResult,
    // and a nullopt after destruction touches nothing.
    if (self && pollError)
        setState(ComfyConnectionState::failed(pollError->description));
}

QCoro::Task<std::optional<ComfyError>> ComfyStudioModel::pollForResult(const ComfyUIClient &client,
                                                                        QString promptID)
{
    QPointer<ComfyStudioModel> self(this);
    // A copy of the sleep function stays usable across the awaits below, even if m_sleep is
    // reassigned meanwhile.
    const Sleep sleep = m_sleep;
    const QString shortID = promptID.left(8);
    // Each round sleeps first, so the first history request comes one pollInterval after
    // submitting. The loop ends only through a co_return.
    for (int poll = 1;; ++poll) {
        if (!co_await sleep(pollInterval))
            co_return ComfyError{QStringLiteral("ComfyUI"), 0, QStringLiteral("cancelled")};
        if (!self)
            co_return std::nullopt;
        const auto history = co_await client.history(promptID);
        if (!self)
            co_return std::nullopt;
        if (!history.ok())
            co_return history.error();
        // A nullopt entry means the server has no history for the prompt yet, so the loop goes on.
        if (const std::optional<QJsonObject> &entry = history.value()) {
            setRawHistorySummary(compactSummary(*entry));
            const QList<ComfyImageResult> results = co_await client.outputImages(*entry);
            if (!self)
                co_return std::nullopt;
            setImages(results);
            // A run that was interrupted or broke still leaves a history; it
            // must not read as a success.
            const QJsonValue completed =
                entry->value(QStringLiteral("status")).toObject().value(QStringLiteral("completed"));
            // Only an explicit false counts as failure. A missing or non-boolean "completed" is
            // judged by whether outputs exist.
            if (completed.isBool() && !completed.toBool())
                setState(ComfyConnectionState::failed(QStringLiteral("Run did not complete")));
            else if (results.isEmpty())
                setState(ComfyConnectionState::complete(QStringLiteral("Complete · no image outputs found")));
            else
                setState(ComfyConnectionState::complete(QStringLiteral("Complete · %1 output%2")
                                                            .arg(results.size())
                                                            .arg(results.size() == 1 ? QString() : QStringLiteral("s"))));
            co_return std::nullopt;
        }
        // The status refreshes on every third poll, showing the poll count. Example: poll 6 shows
        // "Running · " followed by the short id and "6s".
        if (poll % 3 == 0)
            setState(ComfyConnectionState::running(QStringLiteral("Running · %1 · %2s").arg(shortID).arg(poll)));
        // After pollLimit rounds without history the run is reported as timed out. No interrupt is
        // sent to the server.
        if (poll == pollLimit) {
            setState(ComfyConnectionState::failed(QStringLiteral("Timed out waiting for ComfyUI history.")));
            co_return std::nullopt;
        }
    }
}

QCoro::Task<> ComfyStudioModel::stop()
{
    QPointer<ComfyStudioModel> self(this);
    const std::optional<ComfyUIClient> client = this->client();
    if (!client)
        co_return;
    const auto done = co_await client->interrupt();
    if (!self)
        co_return;
    // Both outcomes land in the failed state: a successful interrupt reads "Interrupted", and a
    // failed one shows its error.
    setState(done.ok() ? ComfyConnectionState::failed(QStringLiteral("Interrupted"))
                       : ComfyConnectionState::failed(done.error().description));
}

QJsonObject ComfyStudioModel::workflow(const QString &checkpoint, const QString &prompt, const QString &negative,
                                       int width, int height, int steps, double cfg, const QString &sampler,
                                       const QString &scheduler, int seed)
{
    // Node ids are strings that the links refer to. Node 4 loads the checkpoint and feeds model,
    // clip and vae from outputs 0, 1 and 2. Nodes 6 and 7 encode the prompts, node 5 is the empty
    // latent, node 3 samples, node 8 decodes and node 9 saves. Steps below 2 become 1, so 0 or
    // negative steps still submit one step.
    return QJsonObject{
        {QStringLiteral("3"),
         comfyNode("KSampler", {{QStringLiteral("seed"), seed},
                                {QStringLiteral("steps"), steps < 2 ? 1 : steps},
                                {QStringLiteral("cfg"), cfg},
                                {QStringLiteral("sampler_name"), sampler},
                                {QStringLiteral("scheduler"), scheduler},
                                {QStringLiteral("denoise"), 1},
                                {QStringLiteral("model"), comfyLink("4", 0)},
                                {QStringLiteral("positive"), comfyLink("6", 0)},
                                {QStringLiteral("negative"), comfyLink("7", 0)},
                                {QStringLiteral("latent_image"), comfyLink("5", 0)}})},
        {QStringLiteral("4"), comfyNode("CheckpointLoaderSimple", {{QStringLiteral("ckpt_name"), checkpoint}})},
        {QStringLiteral("5"), comfyNode("EmptyLatentImage", {{QStringLiteral("width"), comfyLatentSide(width)},
                                                             {QStringLiteral("height"), comfyLatentSide(height)},
                                                             {QStringLiteral("batch_size"), 1}})},
        {QStringLiteral("6"),
         comfyNode("CLIPTextEncode", {{QStringLiteral("text"), prompt}, {QStringLiteral("clip"), comfyLink("4", 1)}})},
        {QStringLiteral("7"), comfyNode("CLIPTextEncode",
                                        {{QStringLiteral("text"), negative}, {QStringLiteral("clip"), comfyLink("4", 1)}})},
        {QStringLiteral("8"), comfyNode("VAEDecode", {{QStringLiteral("samples"), comfyLink("3", 0)},
                                                      {QStringLiteral("vae"), comfyLink("4", 2)}})},
        {QStringLiteral("9"), comfyNode("SaveImage", {{QStringLiteral("filename_prefix"), QStringLiteral("RodozizUvezir")},
                                                      {QStringLiteral("images"), comfyLink("8", 0)}})},
    };
}

QString ComfyStudioModel::compactSummary(const QJsonObject &history)
{
    const QJsonObject status = history.value(QStringLiteral("status")).toObject();
    const QJsonValue completed = status.value(QStringLiteral("completed"));
    // "unknown" covers a missing status or a non-boolean completed flag.
    const QString completedText = completed.isBool() ? (completed.toBool() ? QStringLiteral("true")
                                                                            : QStringLiteral("false"))
                                                     : QStringLiteral("unknown");
    const QJsonValue messagesValue = status.value(QStringLiteral("messages"));
    const QJsonArray messages = messagesValue.toArray();
    // Message lines appear only when every message is itself an array; otherwise the summary is
    // the completed line and an empty line.
    const bool listOfLists = messagesValue.isArray()
        && std::all_of(messages.begin(), messages.end(), [](const QJsonValue &m) { return m.isArray(); });
    QStringList lines;
    if (listOfLists) {
        // Keeps the last four messages at most. Example: 6 messages print indexes 2 through 5.
        for (qsizetype i = std::max<qsizetype>(0, messages.size() - 4); i < messages.size(); ++i)
            lines.append(ComfyUIClient::textForm(messages.at(i)));
    }
    return QStringLiteral("completed=") + completedText + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

QVariant ComfyStudioModel::currentPromptIDValue() const
{
    // An empty QVariant reaches QML as undefined when no run is current.
    return m_currentPromptID ? QVariant(*m_currentPromptID) : QVariant();
}

QVariant ComfyStudioModel::queueNumberValue() const
{
    return m_queueNumber ? QVariant(*m_queueNumber) : QVariant();
}

// Each generated setter skips an equal value, so no signal fires for a non-change.
#define COMFY_SETTER(Name, Type, member, signal)                                                                       \
    void ComfyStudioModel::Name(Type value)                                                                            \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal();                                                                                                 \
    }

COMFY_SETTER(setBaseURLString, const QString &, m_baseURLString, baseURLStringChanged)
COMFY_SETTER(setState, const ComfyConnectionState &, m_state, stateChanged)
COMFY_SETTER(setPrompt, const QString &, m_prompt, promptChanged)
COMFY_SETTER(setNegativePrompt, const QString &, m_negativePrompt, negativePromptChanged)
COMFY_SETTER(setWidth, int, m_width, widthChanged)
COMFY_SETTER(setHeight, int, m_height, heightChanged)
COMFY_SETTER(setSteps, int, m_steps, stepsChanged)
COMFY_SETTER(setCfg, double, m_cfg, cfgChanged)
COMFY_SETTER(setSampler, const QString &, m_sampler, samplerChanged)
COMFY_SETTER(setScheduler, const QString &, m_scheduler, schedulerChanged)
COMFY_SETTER(setSeed, int, m_seed, seedChanged)
COMFY_SETTER(setRandomizeSeed, bool, m_randomizeSeed, randomizeSeedChanged)
COMFY_SETTER(setCurrentPromptID, const std::optional<QString> &, m_currentPromptID, currentPromptIDChanged)
COMFY_SETTER(setQueueNumber, std::optional<int>, m_queueNumber, queueNumberChanged)
COMFY_SETTER(setRawHistorySummary, const QString &, m_rawHistorySummary, rawHistorySummaryChanged)
#undef COMFY_SETTER

void ComfyStudioModel::setCheckpoints(const QStringList &value)
{
    // checkpointChoice depends on both the list and the selection, so this setter and
    // setSelectedCheckpoint both emit it.
    if (m_checkpoints == value)
        return;
    m_checkpoints = value;
    emit checkpointsChanged();
    emit checkpointChoiceChanged();
}

void ComfyStudioModel::setSelectedCheckpoint(const QString &value)
{
    if (m_selectedCheckpoint == value)
        return;
    m_selectedCheckpoint = value;
    emit selectedCheckpointChanged();
    emit checkpointChoiceChanged();
}

void ComfyStudioModel::setImages(const QList<ComfyImageResult> &value)
{
    if (m_images == value)
        return;
    // Every picture of the previous list is taken back before replacing the list, so none stays
    // lent under a stale id.
    for (const ComfyImageResult &result : std::as_const(m_images))
        ComfyImageProvider::takeBack(result.id);
    m_images = value;
    m_heldOrder.clear();
    m_shown.clear();
    for (qsizetype index = 0; index < m_images.size(); ++index) {
        ComfyImageResult &result = m_images[index];
        // hasPicture remembers that a picture existed after `image` is cleared, which lets
        // reloadPicture fetch it again later.
        result.hasPicture = result.hasPicture || result.image.has_value();
        const std::optional<QImage> picture = std::exchange(result.image, std::nullopt);
        // The first cards are the ones shown first; the rest come when seen.
        if (picture && m_heldOrder.size() < heldPictures)
            hold(index, *picture);
    }
    ++m_pictureRevision;
    emit imagesChanged();
    emit picturesChanged();
}

qsizetype ComfyStudioModel::indexOf(const QUuid &id) const
{
    for (qsizetype index = 0; index < m_images.size(); ++index) {
        if (m_images.at(index).id == id)
            return index;
    }
    return -1;
}

int ComfyStudioModel::heldPictureCount() const
{
    return int(m_heldOrder.size());
}

void ComfyStudioModel::hold(qsizetype index, const QImage &picture)
{
    ComfyImageResult &result = m_images[index];
    result.image = picture;
    ComfyImageProvider::lend(result.id, picture);
    // Moves the id to the end: m_heldOrder runs from least recently seen to most recently seen.
    m_heldOrder.removeAll(result.id);
    m_heldOrder.append(result.id);
}

// Lets go of the least recently seen pictures no card shows, down to the bound.
void ComfyStudioModel::letGoOfUnseen()
{
    // Walks from the least recent end and skips shown ids, so with many cards on screen the held
    // count can stay above the bound. Example: bound 2, held [a, b, c] with only a shown, removes
    // b and stops at [a, c].
    for (qsizetype position = 0; position < m_heldOrder.size() && m_heldOrder.size() > heldPictures;) {
        const QUuid id = m_heldOrder.at(position);
        if (m_shown.value(id) > 0) {
            ++position;
            continue;
        }
        m_heldOrder.removeAt(position);
        ComfyImageProvider::takeBack(id);
        if (const qsizetype index = indexOf(id); index >= 0)
            m_images[index].image.reset();
    }
}

void ComfyStudioModel::showPicture(const QString &id)
{
    const QUuid uuid = QUuid::fromString(id);
    const qsizetype index = indexOf(uuid);
    if (index < 0)
        return;
    // A count, not a flag: each show needs a matching hide before the picture may be let go.
    ++m_shown[uuid];
    // An already held picture only moves to the most recent end. Nothing is let go here, so
    // showing never drops a picture.
    if (m_images.at(index).image) {
        m_heldOrder.removeAll(uuid);
        m_heldOrder.append(uuid);
        return;
    }
    // The returned task is not awaited; the fetch continues on its own.
    reloadPicture(uuid);
}

void ComfyStudioModel::hidePicture(const QString &id)
{
    const QUuid uuid = QUuid::fromString(id);
    const auto shown = m_shown.find(uuid);
    if (shown == m_shown.end())
        return;
    if (--shown.value() <= 0)
        m_shown.erase(shown);
    // Only a hide that brings a card's count to zero makes its picture eligible to be let go.
    letGoOfUnseen();
}

QString ComfyStudioModel::pictureSource(const QString &id) const
{
    const qsizetype index = indexOf(QUuid::fromString(id));
    // Empty while the picture is not held, such as during a reload.
    if (index < 0 || !m_images.at(index).image)
        return {};
    return ComfyImageProvider::source(m_images.at(index).id);
}

QCoro::Task<> ComfyStudioModel::reloadPicture(QUuid id)
{
    const qsizetype index = indexOf(id);
    // Skips results that never had a picture and ids already being fetched, so repeated shows make
    // a single request.
    if (index < 0 || !m_images.at(index).hasPicture || m_reloading.contains(id))
        co_return;
    m_reloading.insert(id);
    QPointer<ComfyStudioModel> self(this);
    const QUrl url = m_images.at(index).url;
    const ComfyUIClient client(url);
    auto fetching = client.cardPicture(url);
    const std::optional<QImage> picture = co_await fetching;
    if (!self)
        co_return;
    // Removed whether or not the fetch succeeded, so a later show can try again.
    m_reloading.remove(id);
    // The run may have been replaced, or the card left again, meanwhile.
    const qsizetype now = indexOf(id);
    if (!picture || now < 0 || m_shown.value(id) <= 0)
        co_return;
    // Holding can push the count above the bound, and letGoOfUnseen trims it back. The revision
    // bump and signal prompt QML to read pictureSource again.
    hold(now, *picture);
    letGoOfUnseen();
    ++m_pictureRevision;
    emit picturesChanged();
}
