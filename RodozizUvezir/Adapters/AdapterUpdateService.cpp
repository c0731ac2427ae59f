/*
 * Polls a manifest address on a timer and installs adapters newer than those the installer holds.
 * attach stores the profile store and installer and starts polling. The first start and each timer
 * tick call requestCheck, which joins a running check or starts runCheck. runCheck fetches and
 * decodes the manifest, publishes its entries, and installs the wanted ones one at a time through
 * installAdapter. installAdapter does its file work on worker threads through AdapterStaging and
 * ends with AdapterInstallerService. m_isChecking, checkEnded and m_stop connect a check to the
 * destructor, and a QPointer test follows every await.
 */
#include "AdapterUpdateService.h"

#include "AdapterInstallerService.h"
#include "AdapterStaging.h"
#include "WeightsDownload.h"

#include "Core/ProfileStore.h"
#include "DazerorRuntime/TextOrder.h"
#include "Platform/Network.h"

#include <QDir>
#include <QHostAddress>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <limits>

namespace {

using InstallOutcome = AdapterInstallerService::InstallOutcome;

// The number is 1-based, as the callers pass it.
QString refusedEntryText(int number, const QString &key)
{
    return QStringLiteral("refused manifest entry %1: %2").arg(QString::number(number), key);
}

// What a manifest download gives: the manifest, or why there is none.
struct Decoded
{
    std::optional<AdapterManifest> manifest;
    QString problem;
};

// Runs on a worker thread, so parsing a body of up to maxManifestBytes keeps the main thread free.
Decoded decode(const QByteArray &body)
{
    Decoded decoded;
    decoded.manifest = AdapterManifest::fromBytes(body, &decoded.problem);
    return decoded;
}

} // namespace

AdapterUpdateService::AdapterUpdateService(QObject *parent)
    : QObject(parent), m_network(Net::makeManager(this))
{
}

// The exchanges in flight end now, while the state they report into still
// exists; the check then finds no installer, ends, and lets those who joined
// it go on. Nothing new starts from here.
AdapterUpdateService::~AdapterUpdateService()
{
    m_closing = true;
    m_adapterInstaller = nullptr;
    m_stop.cancel();
    if (m_isChecking)
        emit checkEnded();
}

QVariantList AdapterUpdateService::availableAdaptersForScreens() const
{
    return AdapterRecords::forScreens(m_availableAdapters);
}

QVariantList AdapterUpdateService::newAdaptersForScreens() const
{
    return AdapterRecords::forScreens(m_newAdapters);
}

std::chrono::milliseconds AdapterUpdateService::pollInterval() const
{
    // Zero while not polling.
    return m_pollTimer ? std::chrono::milliseconds(m_pollTimer->interval()) : std::chrono::milliseconds(0);
}

bool AdapterUpdateService::isPermittedAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return address.protocol() == QAbstractSocket::IPv4Protocol
           && address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")));
}

void AdapterUpdateService::attach(ProfileStore *profileStore, AdapterInstallerService *adapterInstaller)
{
    m_profileStore = profileStore;
    m_adapterInstaller = adapterInstaller;
    startPolling();
}

bool AdapterUpdateService::updatesEnabled() const
{
    // After the destructor has started, this is false, so nothing new begins.
    return !m_closing && m_profileStore && m_profileStore->profile() && m_profileStore->profile()->adapterUpdatesEnabled;
}

void AdapterUpdateService::startPolling()
{
    // Any old timer goes first, so a second attach restarts polling with the profile's current
    // interval.
    stopPolling();
    if (!updatesEnabled())
        return;
    const qint64 minutes = std::max(m_profileStore->profile()->adapterUpdateIntervalMinutes, minimumIntervalMinutes);
    // QTimer counts in int milliseconds; a longer wish waits as long as it can.
    const qint64 longest = std::numeric_limits<int>::max();
    // With 60,000 ms minutes, int holds up to 35,791 minutes (2,147,460,000 ms). A wish of 40,000
    // minutes is capped at 2,147,483,647 ms, about 24.8 days.
    const qint64 milliseconds = minutes > longest / m_minuteLength.count() ? longest : minutes * m_minuteLength.count();
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(int(std::min(milliseconds, longest)));
    connect(m_pollTimer, &QTimer::timeout, this, &AdapterUpdateService::requestCheck);
    m_pollTimer->start();
    emit pollingChanged();
    // Checks once at once, rather than waiting a whole interval.
    requestCheck();
}

void AdapterUpdateService::stopPolling()
{
    if (!m_pollTimer)
        return;
    delete m_pollTimer;
    emit pollingChanged();
}

void AdapterUpdateService::requestCheck()
{
    auto check = checkNow();
    Q_UNUSED(check) // runs on by itself
}

QCoro::Task<> AdapterUpdateService::checkNow()
{
    if (!updatesEnabled())
        co_return;
    // A second caller waits for the running check to end and returns; it does not start another
    // check after it.
    if (m_isChecking) {
        co_await qCoro(this, &AdapterUpdateService::checkEnded);
        co_return;
    }
    auto check = runCheck();
    co_await check;
}

QCoro::Task<> AdapterUpdateService::runCheck()
{
    QPointer self(this);
    setChecking(true);
    setLastError(QString());
    // Every path that still has the object calls this: it clears the flag and wakes the callers
    // waiting in checkNow.
    const auto end = [this] {
        setChecking(false);
        emit checkEnded();
    };

    // checkNow has just confirmed that a profile exists.
    const QString address = m_profileStore->profile()->adapterManifestURL;
    const QUrl url(address, QUrl::StrictMode);
    if (!isPermittedAddress(url)) {
        setLastError(QStringLiteral("invalid manifest URL: ") + address);
        end();
        co_return;
    }
    Net::Options options;
    options.deadline = m_manifestTimeout;
    options.maxBodyBytes = maxManifestBytes;
    // The destructor's cancel ends this fetch, and every download that shares m_stop.
    options.cancel = m_stop;
    auto fetch = Net::get(*m_network, url, options);
    const Net::Response response = co_await fetch;
    if (!self)
        co_return;
    // A fetch that did not finish reports its error text; a finished one with any status but 200
    // reports the status. Both still stamp the check time.
    if (!response.finished() || response.status != 200) {
        setLastError(response.finished() ? QStringLiteral("manifest HTTP ") + QString::number(response.status)
                                         : QStringLiteral("fetch failed: ") + response.errorText);
        setLastCheck(QDateTime::currentDateTimeUtc());
        end();
        co_return;
    }
    auto decoding = QtConcurrent::run(decode, response.body);
    const Decoded decoded = co_await decoding;
    if (!self)
        co_return;
    setLastCheck(QDateTime::currentDateTimeUtc());
    if (!decoded.manifest) {
        setLastError(QStringLiteral("fetch failed: ") + decoded.problem);
        end();
        co_return;
    }
    // The whole list is published before any entry is judged, so refused entries still show on
    // screens.
    m_availableAdapters = decoded.manifest->adapters;
    emit availableAdaptersChanged();

    for (int index = 0; index < decoded.manifest->adapters.size(); ++index) {
        const ManifestEntry &entry = decoded.manifest->adapters.at(index);
        // Once the destructor has cleared the installer, the remaining entries are passed over and
        // the check ends.
        if (!m_adapterInstaller)
            continue;
        if (const std::optional<QString> key = entry.refusedKey()) {
            // lastError keeps only the latest failure: a later refusal or install error replaces
            // this one.
            setLastError(refusedEntryText(index + 1, *key));
            continue;
        }
        if (!wantsInstall(entry))
            continue;
        // Installs run one after another, in manifest order.
        auto install = installAdapter(entry, index + 1);
        co_await install;
        if (!self)
            co_return;
    }
    end();
}

bool AdapterUpdateService::wantsInstall(const ManifestEntry &entry) const
{
    // A name outside "dazeror<child>-<version>" never reads as installed
    // below; its own record says it is.
    const QList<InstallRecord> records = m_adapterInstaller->allRecords();
    // A record counts only when both model name and training date match the entry.
    const bool recorded = std::any_of(records.cbegin(), records.cend(), [&entry](const InstallRecord &record) {
        return record.modelName == entry.ollamaModelName && record.trainingDate == entry.version;
    });
    if (recorded)
        return false;
    const std::optional<AdapterInstallerService::ChildInstall> installed =
        m_adapterInstaller->installedForChild(entry.child);
    if (!installed)
        return true;
    // Installs only a strictly greater version. With "20250301-0900" installed, an entry
    // "20250215-1200" is skipped if TextOrder ranks it lower.
    return installed->version != entry.version && Dazeror::TextOrder::less(installed->version, entry.version);
}

// The entry is taken by value, since the coroutine runs on after the caller's loop has moved on.
QCoro::Task<> AdapterUpdateService::installAdapter(ManifestEntry entry, int number)
{
    QPointer self(this);
    setInstalling(entry.label());
    // Every failure below reports its text and clears the install label in one step.
    const auto stop = [this](const QString &error) {
        setLastError(error);
        endInstall();
    };

    auto preparing = QtConcurrent::run(&AdapterStaging::prepareFolder, AdapterStaging::root(), entry.child, entry.version);
    const AdapterStaging::Folder folder = co_await preparing;
    if (!self)
        co_return;
    if (folder.refusedKey) {
        stop(refusedEntryText(number, *folder.refusedKey));
        co_return;
    }
    if (!folder.error.isEmpty()) {
        stop(QStringLiteral("stage dir create failed: ") + folder.error);
        co_return;
    }
    const QUrl url(entry.downloadURL, QUrl::StrictMode);
    if (!isPermittedAddress(url)) {
        stop(QStringLiteral("invalid download URL for ") + entry.label());
        co_return;
    }

    // sizeBytes bounds the body (a larger one ends as tooLarge), and the fetch fails after
    // m_downloadInactivity without data.
    auto download = WeightsDownload::fetch(*m_network, url, folder.path, entry.sizeBytes, m_downloadInactivity,
                                            m_stop);
    const WeightsDownload::Result fetched = co_await download;
    if (!self)
        co_return;
    const QString failedText = QStringLiteral("download ") + entry.child + QStringLiteral(" failed: ");
    switch (fetched.kind) {
    case WeightsDownload::Result::Kind::complete:
        break;
    case WeightsDownload::Result::Kind::httpStatus:
        stop(QStringLiteral("download HTTP %1 for ").arg(fetched.status) + entry.child);
        co_return;
    case WeightsDownload::Result::Kind::tooLarge:
        stop(failedText + QStringLiteral("larger than size_bytes"));
        co_return;
    case WeightsDownload::Result::Kind::failed:
        stop(failedText + fetched.errorText);
        co_return;
    }

    // The weights land as "<ollama model name>.gguf" in the prepared folder, and only if the
    // digest matches.
    auto placing = QtConcurrent::run(&AdapterStaging::verifyAndPlace, fetched.path, entry.sha256,
                                     QDir(folder.path).filePath(entry.weightsFileName()));
    const AdapterStaging::Placement placed = co_await placing;
    if (!self)
        co_return;
    if (placed.result == AdapterStaging::Placement::Result::mismatch) {
        stop(QStringLiteral("sha256 mismatch for ") + entry.label() + QStringLiteral(" — refused"));
        co_return;
    }
    if (placed.result == AdapterStaging::Placement::Result::failed) {
        stop(failedText + placed.error);
        co_return;
    }

    auto writing = QtConcurrent::run(&AdapterStaging::writeRecipe, folder.path, entry);
    const std::optional<QString> recipeError = co_await writing;
    if (!self)
        co_return;
    if (recipeError) {
        stop(QStringLiteral("Modelfile write failed: ") + *recipeError);
        co_return;
    }

    // Copied into a local QPointer so that an installer gone during the await is seen afterwards.
    QPointer installer = m_adapterInstaller;
    if (!installer) {
        endInstall();
        co_return;
    }
    auto install = installer->installFrom(folder.path, entry.ollamaModelName, entry.child, entry.version,
                                          entry.trainingSamples, QStringLiteral("manifest"));
    const InstallOutcome outcome = co_await install;
    if (!self)
        co_return;
    // A create that failed is the installer's to report; it is no new adapter.
    if (outcome == InstallOutcome::created || outcome == InstallOutcome::alreadyInOllama) {
        // An adapter Ollama already held counts as new this session too.
        m_newAdapters.append(entry);
        emit newAdaptersThisSessionChanged();
    }
    endInstall();
}

void AdapterUpdateService::endInstall()
{
    setInstalling(QString());
}

void AdapterUpdateService::setLastCheck(const QDateTime &at)
{
    m_lastCheck = at;
    emit lastCheckChanged();
}

void AdapterUpdateService::setLastError(const QString &error)
{
    // Null and empty compare equal as QStrings, so nullness is compared too.
    if (m_lastError == error && m_lastError.isNull() == error.isNull())
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void AdapterUpdateService::setChecking(bool checking)
{
    if (m_isChecking == checking)
        return;
    m_isChecking = checking;
    emit isCheckingChanged();
}

// A label while an entry installs, none afterwards; both published together.
void AdapterUpdateService::setInstalling(const QString &label)
{
    // Only a null label means "not installing"; an empty but non-null one would count as
    // installing.
    const bool installing = !label.isNull();
    if (m_isInstalling != installing) {
        m_isInstalling = installing;
        emit isInstallingChanged();
    }
    if (m_currentInstall != label || m_currentInstall.isNull() != label.isNull()) {
        m_currentInstall = label;
        emit currentInstallChanged();
    }
}
