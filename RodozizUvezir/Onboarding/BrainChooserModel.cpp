/*
 * Backs the brain chooser screen. It turns the catalog's recommendation for this machine's memory
 * into card maps, follows one install through the installer's record, and ends by storing a choice
 * or a skip in the profile store. Each service setter cuts the old service's connections, links
 * the new one and re-emits the signals of every property that reads from it, so the screen
 * rereads. Choosing a card either stores a model the server already has, or enters the installing
 * phase and starts an install task that holds no pointer to this object. The installing card's
 * texts are worked out again on every read from progress(), and pillShown stores a finished
 * install's choice after a short delay.
 */
#include "BrainChooserModel.h"

#include "Adapters/RelativeTimePhrase.h"
#include "Core/LocalOnly.h"
#include "Core/QmlEnvironment.h"
#include "Platform/Endpoints.h"
#include "Platform/Graphemes.h"

#include <QDesktopServices>

#include <algorithm>

#include <cmath>
#include <cstdio>

using namespace std::chrono_literals;

namespace BrainInstallText {

// Idle and Probing share the connecting line. The closing empty string is reached only for a kind
// outside the listed cases.
QString stateLabel(const std::optional<InstallProgress> &progress)
{
    if (!progress)
        return QStringLiteral("Preparing…");
    switch (progress->state.kind()) {
    case InstallState::Kind::Idle:
    case InstallState::Kind::Probing:
        return QStringLiteral("Connecting to Ollama…");
    case InstallState::Kind::Downloading:
        return QStringLiteral("Downloading from Ollama. You can keep the app open.");
    case InstallState::Kind::Verifying:
        return QStringLiteral("Verifying integrity…");
    case InstallState::Kind::Complete:
        return QStringLiteral("Done.");
    case InstallState::Kind::Failed:
        return QStringLiteral("Install failed — try a different brain.");
    case InstallState::Kind::Cancelled:
        return QStringLiteral("Cancelled. Picking again…");
    }
    return QString();
}

// Only Downloading uses the record's own percent. Verifying holds the bar at 99 until Complete
// gives 100, and every other kind reads 0.
double percentFor(const std::optional<InstallProgress> &progress)
{
    if (!progress)
        return 0;
    switch (progress->state.kind()) {
    case InstallState::Kind::Downloading: {
        const double value = progress->state.percent();
        // NaN and infinities become 0, and the rest is clamped. For example, 120 reads as 100 and
        // -5 as 0.
        return std::isfinite(value) ? std::clamp(value, 0.0, 100.0) : 0;
    }
    case InstallState::Kind::Verifying:
        return 99;
    case InstallState::Kind::Complete:
        return 100;
    default:
        return 0;
    }
}

QString formatBytesLine(double percent, double sizeGB)
{
    // C's printf: the Part's "%.1f", with a point whatever the locale.
    char text[96];
    // The done figure is the percent's share of the size. For example, 37.5 percent of 4.7 GB is
    // 1.7625, which prints "1.8 GB of 4.7 GB". snprintf cuts the text at the buffer's size rather
    // than writing past it.
    std::snprintf(text, sizeof text, "%.1f GB of %.1f GB", percent / 100.0 * sizeGB, sizeGB);
    return QString::fromLatin1(text);
}

QString percentText(double percent)
{
    // A NaN or infinite percent shows "0%", because converting it to qint64 would not be defined.
    const double rounded = std::isfinite(percent) ? std::round(percent) : 0;
    return QString::number(qint64(rounded)) + QLatin1Char('%');
}

} // namespace BrainInstallText

namespace {

// Awaits the install and records a refusal as the model's failure. Holds no
// screen: the screen may be gone before the installer answers.
QCoro::Task<> installAndRecordRefusal(QPointer<ModelInstallerService> installer, QString modelID, double sizeGB)
{
    // The installer is held by QPointer, so a service that is already gone, or goes during the
    // await, gets nothing recorded.
    if (!installer)
        co_return;
    const std::optional<ModelInstallerError> error = co_await installer->install(modelID, sizeGB);
    // A pull of that id that still runs keeps its own record.
    if (!installer || !error || installer->isRunning(modelID))
        co_return;
    // Only a refusal with no pull of that id still running is handed back to the installer, with
    // its description, as that model's failure.
    installer->recordPreflightFailure(modelID, error->description());
}

// The middle of a very long line goes; the screen elides what is left.
QString boundedLine(const QString &line, qsizetype limit)
{
    // The length is checked in UTF-16 units, but the ends are taken with the Graphemes helpers.
    // With logLineLimit 400, a 1000-unit line keeps 200 at each end around the "…". An odd limit
    // loses one to the halving.
    if (line.size() <= limit)
        return line;
    return Graphemes::left(line, limit / 2) + QStringLiteral("…") + Graphemes::right(line, limit / 2);
}

} // namespace

BrainChooserModel::BrainChooserModel(QObject *parent)
    : QObject(parent)
{
    // While running, the tick re-emits lastProbeTextChanged every 30 s, so the relative phrase is
    // worked out again against now(). It only starts once a probe time exists.
    m_probeTextTick.setInterval(30s);
    connect(&m_probeTextTick, &QTimer::timeout, this, &BrainChooserModel::lastProbeTextChanged);
}

// Only services not already set (by a QML binding or a test) are looked up. Each goes through its
// setter, so connections and signals follow, and a lookup that finds nothing leaves the service
// null.
void BrainChooserModel::componentComplete()
{
    if (!m_store)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
    if (!m_catalog)
        setModelCatalog(QmlEnvironment::lookup<ModelCatalogService>(this, "ModelCatalogService"));
    if (!m_installer)
        setModelInstaller(QmlEnvironment::lookup<ModelInstallerService>(this, "ModelInstallerService"));
    if (!m_hardware)
        setHardware(QmlEnvironment::lookup<HardwareProfiler>(this, "HardwareProfiler"));
    if (!m_ollamaCatalog)
        setOllamaCatalog(QmlEnvironment::lookup<OllamaCatalogService>(this, "OllamaCatalogService"));
}

void BrainChooserModel::setProfileStore(ProfileStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    emit servicesChanged();
}

void BrainChooserModel::setModelCatalog(ModelCatalogService *catalog)
{
    if (m_catalog == catalog)
        return;
    // The old catalog's connections are cut first, so a replaced catalog no longer drives
    // pickerChanged.
    for (const auto &link : std::as_const(m_catalogLinks))
        disconnect(link);
    m_catalogLinks.clear();
    m_catalog = catalog;
    if (m_catalog)
        m_catalogLinks << connect(m_catalog, &ModelCatalogService::brainStartersChanged, this,
                                  &BrainChooserModel::pickerChanged);
    emit servicesChanged();
    // Cards and catalogEmpty read the catalog through recommendation(), so the picker must reread.
    emit pickerChanged();
}

void BrainChooserModel::setModelInstaller(ModelInstallerService *installer)
{
    if (m_installer == installer)
        return;
    for (const auto &link : std::as_const(m_installerLinks))
        disconnect(link);
    m_installerLinks.clear();
    m_installer = installer;
    if (m_installer) {
        m_installerLinks << connect(m_installer, &ModelInstallerService::ollamaAvailableChanged, this,
                                    &BrainChooserModel::ollamaAvailableChanged);
        // Installer changes go through progressMoved, which folds a burst into a single
        // progressChanged.
        m_installerLinks << connect(m_installer, &ModelInstallerService::installationsChanged, this,
                                    &BrainChooserModel::progressMoved);
    }
    emit servicesChanged();
    emit ollamaAvailableChanged();
    // Emitted at once, not coalesced, because progress() now reads from a different installer.
    emit progressChanged();
}

void BrainChooserModel::setHardware(HardwareProfiler *hardware)
{
    if (m_hardware == hardware)
        return;
    for (const auto &link : std::as_const(m_hardwareLinks))
        disconnect(link);
    m_hardwareLinks.clear();
    m_hardware = hardware;
    if (m_hardware) {
        m_hardwareLinks << connect(m_hardware, &HardwareProfiler::budgetsChanged, this,
                                   &BrainChooserModel::pickerChanged);
        // A fresh probe starts the 30 s tick if it is not running yet, and refreshes the text at
        // once.
        m_hardwareLinks << connect(m_hardware, &HardwareProfiler::lastProbeChanged, this, [this] {
            if (!m_probeTextTick.isActive())
                m_probeTextTick.start();
            emit lastProbeTextChanged();
        });
        // A probe time recorded before this setter ran also needs the tick.
        if (m_hardware->lastProbe())
            m_probeTextTick.start();
    }
    emit servicesChanged();
    // memoryFigure, hasBudget and hardwareSummary all read the hardware's memory size.
    emit pickerChanged();
    emit lastProbeTextChanged();
}

void BrainChooserModel::setOllamaCatalog(OllamaCatalogService *catalog)
{
    if (m_ollamaCatalog == catalog)
        return;
    for (const auto &link : std::as_const(m_ollamaLinks))
        disconnect(link);
    m_ollamaLinks.clear();
    m_ollamaCatalog = catalog;
    if (m_ollamaCatalog)
        m_ollamaLinks << connect(m_ollamaCatalog, &OllamaCatalogService::discoveredLLMsChanged, this,
                                 &BrainChooserModel::pickerChanged);
    emit servicesChanged();
    emit pickerChanged();
}

void BrainChooserModel::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // The relative phrase depends on now(), so a new clock must redraw it.
    emit lastProbeTextChanged();
}

QString BrainChooserModel::phase() const
{
    return m_installing ? QStringLiteral("installing") : QStringLiteral("picker");
}

void BrainChooserModel::setPhase(std::optional<Installing> installing)
{
    // Installing compares all four fields, so selecting the starter already being installed
    // changes nothing, and m_storeArmed keeps its value.
    if (m_installing == installing)
        return;
    m_installing = std::move(installing);
    // Each install phase stores its choice at most once.
    m_storeArmed = false;
    emit phaseChanged();
    emit progressChanged();
}

void BrainChooserModel::progressMoved()
{
    // The first call schedules a zero-delay emit and later calls in the same event loop turn
    // return here. Ten installationsChanged signals in one turn therefore give one
    // progressChanged. The timer's context is this, so it is dropped if the model is destroyed.
    if (m_progressPending)
        return;
    m_progressPending = true;
    QTimer::singleShot(0, this, [this] {
        m_progressPending = false;
        emit progressChanged();
    });
}

std::optional<qint64> BrainChooserModel::macMemoryGB() const
{
    return m_hardware ? m_hardware->macMemoryGB() : std::nullopt;
}

int BrainChooserModel::memoryFigure() const
{
    // With no measured size, 16 GB is used so the picker still offers cards. hasBudget stays
    // false, so the summary takes its generic line.
    return int(macMemoryGB().value_or(fallbackMemoryGB));
}

QString BrainChooserModel::hardwareSummary() const
{
    if (!hasBudget())
        return QStringLiteral("Lives on this machine. Free. No cloud account required.");
    // Here memoryFigure is the measured size, since hasBudget was true.
    return QStringLiteral("This machine has %1 GB of memory. We pick the largest brain that fits with breathing "
                          "room — or you can choose lighter. Skip to use a cloud key instead.")
        .arg(memoryFigure());
}

std::optional<BrainRecommendation> BrainChooserModel::recommendation() const
{
    if (!m_catalog)
        return std::nullopt;
    // A missing catalog and a catalog that returns no recommendation both read as catalogEmpty.
    return m_catalog->brainRecommendations(memoryFigure());
}

QVariantList BrainChooserModel::cards() const
{
    const std::optional<BrainRecommendation> offer = recommendation();
    if (!offer)
        return {};
    const auto card = [this](const BrainStarter &starter, const QString &label, bool primary) {
        const bool installed = serverHas(starter.modelID);
        // An installed starter continues, whatever its card. Otherwise the primary card says
        // Install and the others Install instead.
        const QString button = installed ? QStringLiteral("Continue")
                               : primary ? QStringLiteral("Install")
                                         : QStringLiteral("Install instead");
        return QVariantMap{{QStringLiteral("label"), label},
                           {QStringLiteral("primary"), primary},
                           {QStringLiteral("buttonText"), button},
                           {QStringLiteral("installed"), installed},
                           {QStringLiteral("note"), installed ? QStringLiteral("Installed — use it") : QString()},
                           {QStringLiteral("modelID"), starter.modelID},
                           {QStringLiteral("displayName"), starter.displayName},
                           {QStringLiteral("blurb"), starter.blurb},
                           {QStringLiteral("summary"), starter.sizeAndRAMSummary()},
                           {QStringLiteral("tierIndex"), starter.tierIndex}};
    };
    // The order is fixed as recommended, lightest, then maximum only when the offer has an
    // upgrade. selectStarter(int) builds its indexes in this same order.
    QVariantList result{card(offer->recommended, QStringLiteral("RECOMMENDED"), true),
                        card(offer->lightest, QStringLiteral("LIGHTEST"), false)};
    if (offer->hasMaximumUpgrade())
        result << card(offer->maximum, QStringLiteral("MAXIMUM"), false);
    return result;
}

QString BrainChooserModel::lastProbeText() const
{
    const std::optional<QDateTime> last = m_hardware ? m_hardware->lastProbe() : std::nullopt;
    if (!last)
        return QString();
    return QStringLiteral("Hardware probed ") + RelativeTimePhrase::namedText(*last, now());
}

std::optional<InstallProgress> BrainChooserModel::progress() const
{
    // With no phase or no installer there is no record, so installState reads "none" and
    // stateLabel "Preparing…".
    if (!m_installing || !m_installer)
        return std::nullopt;
    // The record is looked up by the phase's model id on every read, and nothing is cached here.
    return m_installer->installation(m_installing->modelID);
}

QString BrainChooserModel::installState() const
{
    const std::optional<InstallProgress> record = progress();
    return record ? record->state.name() : QStringLiteral("none");
}

QString BrainChooserModel::stateLabel() const
{
    // The failure row says why, once; another brain would fail the same way.
    if (programMissing())
        return QStringLiteral("Not downloaded.");
    return BrainInstallText::stateLabel(progress());
}

double BrainChooserModel::percent() const
{
    return BrainInstallText::percentFor(progress());
}

QString BrainChooserModel::percentText() const
{
    return BrainInstallText::percentText(percent());
}

QString BrainChooserModel::bytesLine() const
{
    return BrainInstallText::formatBytesLine(percent(), sizeGB());
}

QString BrainChooserModel::lastLogLine() const
{
    const std::optional<InstallProgress> record = progress();
    // The log line is hidden when the program is missing, since the status line already says why.
    if (!record || record->log.isEmpty() || programMissing())
        return QString();
    return boundedLine(record->log.last(), logLineLimit);
}

QStringList BrainChooserModel::serverModels() const
{
    QStringList names;
    if (!m_ollamaCatalog)
        return names;
    for (const LLM &model : m_ollamaCatalog->discoveredLLMs()) {
        // Only models hosted on this mac count, cloud relay names are dropped, and a name repeated
        // exactly is listed once.
        if (model.host == LLMHost::mac && !LocalOnly::isCloudRelayName(model.name) && !names.contains(model.name))
            names << model.name;
    }
    return names;
}

// "qwen2.5:7b" is listed as such; a bare name as "<name>:latest".
bool BrainChooserModel::serverHas(const QString &modelID) const
{
    // The name is trimmed and lowercased, and a trailing ":latest" (7 characters) is dropped. So
    // "Llama3:latest" and "llama3" match, while "qwen2.5:7b" matches only itself.
    const auto plain = [](const QString &name) {
        const QString lower = name.trimmed().toLower();
        return lower.endsWith(QLatin1String(":latest")) ? lower.chopped(7) : lower;
    };
    const QString wanted = plain(modelID);
    const QStringList names = serverModels();
    // An empty id never matches, even if a server name normalises to empty.
    return !wanted.isEmpty()
           && std::any_of(names.cbegin(), names.cend(), [&](const QString &name) { return plain(name) == wanted; });
}

bool BrainChooserModel::programMissing() const
{
    const std::optional<InstallProgress> record = progress();
    // Both must hold: the record failed, and the installer reports no tool. A failure with the
    // tool present stays an ordinary failure.
    return record && record->state.kind() == InstallState::Kind::Failed && m_installer && !m_installer->hasTool();
}

QString BrainChooserModel::failureMessage() const
{
    const std::optional<InstallProgress> record = progress();
    if (!record || record->state.kind() != InstallState::Kind::Failed)
        return QString();
    // Only a Failed record has a message, cut to its first 200 graphemes.
    return Graphemes::left(record->state.message(), failureMessageLimit);
}

void BrainChooserModel::appeared()
{
    // The task is not awaited; it runs on its own.
    probe();
}

QCoro::Task<> BrainChooserModel::probe()
{
    // After the await this model may have been destroyed, so self is checked before touching
    // members.
    QPointer self(this);
    if (!m_hardwareProbeStarted && m_hardware) {
        // The flag is set before awaiting, so an appeared() that comes during the first probe does
        // not start a second one. The hardware is probed once per model object, while Ollama is
        // checked on every call.
        m_hardwareProbeStarted = true;
        QPointer hardware = m_hardware;
        co_await hardware->probe();
        if (!self)
            co_return;
        m_didHardwareProbe = true;
        emit didHardwareProbeChanged();
    }
    // The installer is copied into a local QPointer, and nothing of this object is touched after
    // this await.
    if (QPointer installer = m_installer)
        co_await installer->probeOllamaAvailable();
}

void BrainChooserModel::selectStarter(int cardIndex)
{
    const std::optional<BrainRecommendation> offer = recommendation();
    if (!offer)
        return;
    // The third entry is null when the offer has no upgrade, so index 2 does nothing then. The
    // recommendation is worked out again, so the index refers to the cards as they stand now.
    const BrainStarter *starters[] = {&offer->recommended, &offer->lightest,
                                      offer->hasMaximumUpgrade() ? &offer->maximum : nullptr};
    if (cardIndex < 0 || cardIndex >= 3 || !starters[cardIndex])
        return;
    selectStarter(*starters[cardIndex]);
}

void BrainChooserModel::selectStarter(const BrainStarter &starter)
{
    // A model the server already serves is stored at once, and the phase does not change.
    if (serverHas(starter.modelID)) {
        if (m_store)
            m_store->markBrainChosen(starter.tierIndex, starter.modelID);
        return;
    }
    // The phase is set before the install starts, so installer signals are already read against
    // this model id.
    setPhase(Installing{starter.modelID, starter.tierIndex, starter.displayName, starter.sizeGB});
    // The task is not awaited. The installer goes in as a QPointer, and the model id and size are
    // passed by value.
    installAndRecordRefusal(m_installer, starter.modelID, starter.sizeGB);
}

void BrainChooserModel::cancelInstall()
{
    if (!m_installing)
        return;
    // The installer is told to cancel before the phase clears. After that, progress() reads no
    // record.
    if (m_installer)
        m_installer->cancel(m_installing->modelID);
    setPhase(std::nullopt);
}

void BrainChooserModel::pickAgain()
{
    // Unlike cancelInstall, this only returns the screen to the picker and tells the installer
    // nothing.
    setPhase(std::nullopt);
}

void BrainChooserModel::continueWithServerModels()
{
    // The same call as skip: no tier and no model id are stored.
    if (m_store)
        m_store->markBrainChosen(std::nullopt, std::nullopt);
}

void BrainChooserModel::skip()
{
    if (m_store)
        m_store->markBrainChosen(std::nullopt, std::nullopt);
}

void BrainChooserModel::openOllamaDownload()
{
    const QUrl url = Endpoints::url(Endpoints::ollamaDownloadPage);
    // An invalid or scheme-less URL does nothing.
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    // An injected opener replaces QDesktopServices, so tests can catch the URL.
    if (m_urlOpener)
        m_urlOpener(url);
    else
        QDesktopServices::openUrl(url);
}

void BrainChooserModel::pillShown()
{
    // The store is armed only in an installing phase whose record reads "complete", and only once
    // until setPhase resets the flag.
    if (!m_installing || m_storeArmed || !m_store || installState() != QLatin1String("complete"))
        return;
    m_storeArmed = true;
    // The store is the timer's context: the choice is stored even when this
    // screen has gone meanwhile, and never into a store that has.
    ProfileStore *store = m_store;
    // Tier and id are copied, so the delayed store needs neither this object nor m_installing,
    // which pickAgain may clear within the 600 ms.
    const qint64 tier = m_installing->tier;
    const QString modelID = m_installing->modelID;
    QTimer::singleShot(storeDelayMs, store, [store, tier, modelID] { store->markBrainChosen(tier, modelID); });
}
