// The setup page's Local lane: the local Ollama and LM Studio rows, refreshing them, and Local only.

#include "SetupViewModel.h"

#include "Core/ProfileStore.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Platform/LMStudioLocator.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QDesktopServices>

#include <algorithm>

// At 0 or below the dot is orange, and from 1 up it is green; localOllamaText uses the same
// threshold, so the row's text and dot agree.
QString SetupViewModel::localOllamaDot() const
{
    return m_probedLocal < 1 ? QStringLiteral("orange") : QStringLiteral("green");
}

QString SetupViewModel::localOllamaText() const
{
    if (m_probedLocal < 1)
        return QStringLiteral("No local Ollama detected");
    // Installed models only: the cloud names the daemon offers are not on this machine.
    const QList<LLM> models = m_ollama ? m_ollama->discoveredLLMs() : QList<LLM>();
    // Only non-cloud models are counted: 3 installed and 2 cloud names give "3 Ollama models
    // found". The count can be 0 while probedLocal is at least 1.
    const int found = int(std::count_if(models.cbegin(), models.cend(),
                                        [](const LLM &model) { return !OllamaCatalogService::isCloudModel(model); }));
    return QStringLiteral("%1 Ollama model%2 found").arg(found).arg(found == 1 ? "" : "s");
}

bool SetupViewModel::lmStudioInstalled() const
{
    // Builds a new locator on every call, from the seams' candidates when they are set and from
    // the default places otherwise.
    return (m_lmStudioCandidates ? LMStudioLocator(*m_lmStudioCandidates) : LMStudioLocator()).installed();
}

QString SetupViewModel::lmStudioDot() const
{
    // A running server wins over the install check, so the dot is green even when the locator
    // finds no installed copy.
    if (m_lmStudio && m_lmStudio->serverAvailable())
        return QStringLiteral("green");
    return lmStudioInstalled() ? QStringLiteral("orange") : QStringLiteral("grey");
}

QString SetupViewModel::lmStudioText() const
{
    if (m_lmStudio && m_lmStudio->serverAvailable()) {
        const qsizetype models = m_lmStudio->discoveredModels().size();
        // Exactly one model gives "1 model"; a running server with none gives the "load one" text
        // instead.
        if (models >= 1)
            return QStringLiteral("LM Studio: running · %1 model%2").arg(models).arg(models == 1 ? "" : "s");
        return QStringLiteral("LM Studio: running (no models loaded — load one in LM Studio)");
    }
    if (lmStudioInstalled())
        return QStringLiteral("LM Studio installed — start the server (Developer tab → Start Server, port 1234)");
    // Only the host of the website address is shown, not the whole URL.
    return QStringLiteral("LM Studio not installed (download from %1 for local frontier models)")
        .arg(Endpoints::url(Endpoints::lmStudioWebsite).host());
}

QString SetupViewModel::lmStudioButtonLabel() const
{
    // The install check comes first: when the locator finds nothing, the label is "Get LM Studio"
    // even while a server answers.
    if (!lmStudioInstalled())
        return QStringLiteral("Get LM Studio");
    return m_lmStudio && m_lmStudio->serverAvailable() ? QStringLiteral("Open") : QStringLiteral("Open LM Studio");
}

void SetupViewModel::pressLMStudioButton()
{
    // Uses the same candidates as lmStudioInstalled, so the action matches the button label:
    // launch when installed, else the website.
    const LMStudioLocator locator = m_lmStudioCandidates ? LMStudioLocator(*m_lmStudioCandidates) : LMStudioLocator();
    // Failures to start or to open the page are not the page's to report.
    if (locator.installed())
        locator.launch();
    else
        QDesktopServices::openUrl(Endpoints::url(Endpoints::lmStudioWebsite));
}

void SetupViewModel::pressRefresh()
{
    startTask(refreshLocal());
}

QCoro::Task<> SetupViewModel::refreshLocal()
{
    return runLocalRefresh(QPointer<SetupViewModel>(this));
}

// The catalogs are copied before awaiting, so both refreshes run even when the page goes. Ollama
// finishes before LM Studio starts, and the counts are taken only after both and only when the
// page remains.
QCoro::Task<> SetupViewModel::runLocalRefresh(QPointer<SetupViewModel> page)
{
    if (!page)
        co_return;
    const QPointer<OllamaCatalogService> ollama = page->m_ollama;
    const QPointer<LMStudioCatalogService> lmStudio = page->m_lmStudio;
    if (ollama)
        co_await ollama->refresh();
    if (lmStudio)
        co_await lmStudio->refresh();
    if (page)
        page->takeCatalogCounts();
}

bool SetupViewModel::localOnly() const
{
    // False when there is no store, no profile, or the flag is off.
    return m_profileStore && m_profileStore->profile() && m_profileStore->profile()->localOnly;
}

// The signal is sent unconditionally, so a switch the user flipped reads localOnly() again and
// shows what the profile holds.
void SetupViewModel::setLocalOnly(bool on)
{
    if (m_profileStore)
        m_profileStore->setLocalOnly(on);
    // Without a profile the switch falls back to off.
    emit localOnlyChanged();
}
