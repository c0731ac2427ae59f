/*
 * Turns the update service, the installer, the profile store and the setup page into the adapter
 * updates card's shown values and actions. The AdapterUpdatesText helpers work the texts out from
 * plain values, and the card model feeds them from whichever sources are set. Each setter goes
 * through CardSources::repoint and links the new source's change signals to shownChanged. It emits
 * sourcesChanged and then shownChanged only when the source really changed. Any source may be
 * null, and each getter then falls back to a default.
 */
#include "AdapterUpdatesCardModel.h"

#include "CardSources.h"
#include "SetupViewModel.h"

#include "Adapters/AdapterInstallerService.h"
#include "Adapters/AdapterUpdateService.h"
#include "Adapters/RelativeTimePhrase.h"
#include "Core/ProfileStore.h"

namespace AdapterUpdatesText {

// Cases are checked in priority order, so installing wins even while checking is also true, and an
// error shows only when neither is running.
Status status(bool installing, bool checking, const QString &currentInstall, const QString &lastError,
              qsizetype installedThisSession)
{
    if (installing) {
        // An install with no name yet reads "Installing adapter…".
        const QString entry = currentInstall.isEmpty() ? QStringLiteral("adapter") : currentInstall;
        return {QStringLiteral("installing"), QStringLiteral("Installing ") + entry + QStringLiteral("…")};
    }
    if (checking)
        return {QStringLiteral("checking"), QStringLiteral("Checking manifest…")};
    if (!lastError.isEmpty())
        return {QStringLiteral("error"), lastError};
    // The plural suffix is added for any count but one: 1 gives "1 new adapter installed this
    // session", 3 gives "3 new adapters installed this session".
    if (installedThisSession > 0)
        return {QStringLiteral("installed"), QStringLiteral("%1 new adapter%2 installed this session")
                                                 .arg(installedThisSession)
                                                 .arg(installedThisSession == 1 ? QString() : QStringLiteral("s"))};
    // An empty kind and text tell the card to show no status row.
    return {};
}

QString checkLine(const QDateTime &lastCheck, const QDateTime &now)
{
    if (!lastCheck.isValid())
        return QStringLiteral("Not yet checked");
    return QStringLiteral("Last check ") + RelativeTimePhrase::text(lastCheck, now);
}

QList<InstalledRow> installedRows(const QList<InstallRecord> &records, const QDateTime &now)
{
    QList<InstalledRow> rows;
    // The loop starts at the last shownRecords entries. With 10 records it starts at index 2 and
    // yields 2 to 9 in their stored order. With 3 records, max(0, -5) is 0, so all three are
    // shown.
    for (qsizetype i = qMax<qsizetype>(0, records.size() - shownRecords); i < records.size(); ++i)
        rows.append({records.at(i).modelName, RelativeTimePhrase::text(records.at(i).installedAt, now)});
    return rows;
}

QString olderLine(qsizetype recordCount)
{
    // 11 records gives "(+3 older)"; 8 or fewer gives an empty line.
    if (recordCount <= shownRecords)
        return {};
    return QStringLiteral("(+%1 older)").arg(recordCount - shownRecords);
}

const QList<int> &intervalOptions()
{
    static const QList<int> minutes{15, 60, 240, 1440};
    return minutes;
}

// indexOf gives the option's position, for example 240 → 2. A value not in the list, such as 30,
// gives -1, which chooseInterval ignores.
int intervalIndex(qint64 minutes)
{
    return int(intervalOptions().indexOf(int(minutes)));
}

bool canSaveManifest(const QString &draft)
{
    // A draft of only spaces cannot be saved.
    return !draft.trimmed().isEmpty();
}

} // namespace AdapterUpdatesText

AdapterUpdatesCardModel::AdapterUpdatesCardModel(QObject *parent) : QObject(parent) {}

void AdapterUpdatesCardModel::setPage(SetupViewModel *page)
{
    // Only the draft matters for canSave, so that is the only page signal linked to shownChanged.
    const bool changed = CardSources::repoint(m_page, page, this, [this](SetupViewModel *view) {
        connect(view, &SetupViewModel::manifestURLDraftChanged, this, &AdapterUpdatesCardModel::shownChanged);
    });
    // Handing over the same source again returns here without emitting anything.
    if (!changed)
        return;
    emit sourcesChanged();
    emit shownChanged();
}

QObject *AdapterUpdatesCardModel::updates() const
{
    return m_updates;
}

void AdapterUpdatesCardModel::setUpdates(QObject *updates)
{
    const bool changed = CardSources::repoint(m_updates, updates, this, [this](AdapterUpdateService *service) {
        // These are all the service signals that feed status, checkLine or checkDisabled. Each of
        // them re-reads the whole card.
        for (auto signal : {&AdapterUpdateService::lastCheckChanged, &AdapterUpdateService::lastErrorChanged,
                            &AdapterUpdateService::newAdaptersThisSessionChanged,
                            &AdapterUpdateService::isCheckingChanged, &AdapterUpdateService::isInstallingChanged,
                            &AdapterUpdateService::currentInstallChanged})
            connect(service, signal, this, &AdapterUpdatesCardModel::shownChanged);
    });
    if (!changed)
        return;
    emit sourcesChanged();
    emit shownChanged();
}

QObject *AdapterUpdatesCardModel::installer() const
{
    return m_installer;
}

void AdapterUpdatesCardModel::setInstaller(QObject *installer)
{
    const bool changed = CardSources::repoint(m_installer, installer, this, [this](AdapterInstallerService *service) {
        connect(service, &AdapterInstallerService::recordsChanged, this, &AdapterUpdatesCardModel::shownChanged);
    });
    if (!changed)
        return;
    emit sourcesChanged();
    emit shownChanged();
}

QObject *AdapterUpdatesCardModel::profileStore() const
{
    return m_profileStore;
}

void AdapterUpdatesCardModel::setProfileStore(QObject *store)
{
    const bool changed = CardSources::repoint(m_profileStore, store, this, [this](ProfileStore *profiles) {
        connect(profiles, &ProfileStore::profileChanged, this, &AdapterUpdatesCardModel::shownChanged);
    });
    if (!changed)
        return;
    emit sourcesChanged();
    emit shownChanged();
}

bool AdapterUpdatesCardModel::available() const
{
    // The card is available with the update service and the installer alone; the page and the
    // profile store are optional.
    return m_updates && m_installer;
}

bool AdapterUpdatesCardModel::updatesEnabled() const
{
    // A missing store or profile reads as on, as the property's comment promises.
    return !m_profileStore || !m_profileStore->profile() || m_profileStore->profile()->adapterUpdatesEnabled;
}

qint64 AdapterUpdatesCardModel::intervalMinutes() const
{
    // 15 without a profile is the first picker option, so intervalIndex shows index 0.
    if (!m_profileStore || !m_profileStore->profile())
        return 15;
    return m_profileStore->profile()->adapterUpdateIntervalMinutes;
}

QString AdapterUpdatesCardModel::manifestURL() const
{
    if (!m_profileStore || !m_profileStore->profile())
        return {};
    return m_profileStore->profile()->adapterManifestURL;
}

bool AdapterUpdatesCardModel::canSave() const
{
    return m_page && AdapterUpdatesText::canSaveManifest(m_page->manifestURLDraft());
}

QString AdapterUpdatesCardModel::checkLine() const
{
    // Without a service an invalid QDateTime goes in, giving "Not yet checked". The time comes
    // from the shared clock, so tests can fix it.
    return AdapterUpdatesText::checkLine(m_updates ? m_updates->lastCheck() : QDateTime(), CardSources::clock()());
}

bool AdapterUpdatesCardModel::checkDisabled() const
{
    // With no service this returns false, and checkNow then does nothing.
    return m_updates && (m_updates->isChecking() || m_updates->isInstalling());
}

AdapterUpdatesText::Status AdapterUpdatesCardModel::status() const
{
    if (!m_updates)
        return {};
    return AdapterUpdatesText::status(m_updates->isInstalling(), m_updates->isChecking(), m_updates->currentInstall(),
                                      m_updates->lastError(), m_updates->newAdaptersThisSession().size());
}

QVariantList AdapterUpdatesCardModel::installedRows() const
{
    QVariantList rows;
    // Without an installer the list is empty, and olderLine is empty too.
    if (!m_installer)
        return rows;
    for (const AdapterUpdatesText::InstalledRow &row :
         AdapterUpdatesText::installedRows(m_installer->allRecords(), CardSources::clock()()))
        rows.append(QVariantMap{{QStringLiteral("modelName"), row.modelName}, {QStringLiteral("when"), row.when}});
    return rows;
}

QString AdapterUpdatesCardModel::olderLine() const
{
    return m_installer ? AdapterUpdatesText::olderLine(m_installer->installedCount()) : QString();
}

void AdapterUpdatesCardModel::setUpdatesEnabled(bool on)
{
    // The profile is written before polling changes. When there is no store, polling is still
    // started or stopped.
    if (m_profileStore)
        m_profileStore->setAdapterUpdatesEnabled(on);
    if (!m_updates)
        return;
    if (on)
        m_updates->startPolling();
    else
        m_updates->stopPolling();
}

void AdapterUpdatesCardModel::chooseInterval(int index)
{
    const QList<int> &options = AdapterUpdatesText::intervalOptions();
    // Out-of-range indexes, including the -1 from intervalIndex, are dropped before anything is
    // written.
    if (index < 0 || index >= options.size())
        return;
    if (m_profileStore)
        m_profileStore->setAdapterUpdateIntervalMinutes(options.at(index));
    // startPolling is called only after the new minutes are stored in the profile.
    if (m_updates)
        m_updates->startPolling();
}

void AdapterUpdatesCardModel::toggleEditor()
{
    if (!m_page)
        return;
    // The editor's state is read before the toggle: the draft is refilled only when opening, so
    // cancelling leaves the draft as it was.
    if (!m_page->showManifestURLEditor())
        m_page->setManifestURLDraft(manifestURL());
    m_page->setShowManifestURLEditor(!m_page->showManifestURLEditor());
}

void AdapterUpdatesCardModel::save()
{
    // canSave is checked again so a direct call with a blank draft stores nothing.
    if (!m_page || !canSave())
        return;
    if (m_profileStore)
        m_profileStore->setAdapterManifestURL(m_page->manifestURLDraft());
    // The editor closes before the check starts.
    m_page->setShowManifestURLEditor(false);
    // The timer keeps its period; every check reads the address afresh.
    checkNow();
}

void AdapterUpdatesCardModel::checkNow()
{
    if (m_updates)
        m_updates->requestCheck();
}
