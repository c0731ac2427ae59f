// The model browser's actions: appearing, tapping a row, installing and cancelling, getting Ollama.

#include "ModelBrowserRows.h"

#include "LMStudioCatalogService.h"
#include "ModelCatalogService.h"
#include "ModelInstallerService.h"
#include "OllamaCatalogService.h"

#include "Core/NotificationNames.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"

#include <QDesktopServices>

#include <algorithm>

using namespace ModelBrowserColumn;

namespace {

constexpr int reopenSetupDelayMs = 100;
constexpr int focusSetupDelayMs = 450;

} // namespace

void ModelBrowserRows::handleRowTap(const ModelBrowserRow &row, bool enabled)
{
    if (enabled)
        return;
    const QString auth = row.requiredAuth.rawValue();
    emit dismissRequested();
    // Posted by the centre, so they arrive after the sheet has gone.
    NotificationCenter::shared().postDelayed(NotificationNames::dazerorReopenSetup, reopenSetupDelayMs);
    NotificationCenter::shared().postDelayed(NotificationNames::dazerorFocusSetupAuth, focusSetupDelayMs,
                                             {{QStringLiteral("auth"), auth}});
}

QCoro::Task<> ModelBrowserRows::appear()
{
    rebuild();
    QPointer self(this);
    if (QPointer installer = m_installer) {
        auto task = installer->probeOllamaAvailable();
        co_await task;
    }
    if (!self)
        co_return;
    if (QPointer ollama = m_ollama) {
        auto task = ollama->refresh();
        co_await task;
    }
    if (!self)
        co_return;
    if (QPointer lmStudio = m_lmStudio) {
        auto task = lmStudio->refresh();
        co_await task;
    }
}

// A task nobody awaits still runs to its end.
void ModelBrowserRows::startAppearance()
{
    appear();
}

void ModelBrowserRows::tapRow(const QString &id)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id) {
            handleRowTap(m_rows.at(i), m_shown.at(i).enabled);
            return;
        }
    }
}

QCoro::Task<> ModelBrowserRows::installRow(QString id)
{
    const auto row = std::find_if(m_rows.cbegin(), m_rows.cend(), [&id](const auto &r) { return r.id == id; });
    const double estimate = estimateGB(row == m_rows.cend() ? 0 : row->sizeGB);
    auto task = install(id, estimate);
    co_await task;
}

void ModelBrowserRows::startRowInstall(const QString &id)
{
    installRow(id);
}

void ModelBrowserRows::cancelInstall(const QString &id)
{
    if (m_installer)
        m_installer->cancel(id);
}

QCoro::Task<> ModelBrowserRows::triggerCustomInstall()
{
    const QString id = trimmedCustomModelID();
    if (id.isEmpty())
        co_return;
    auto task = install(id, defaultEstimateGB);
    co_await task;
}

void ModelBrowserRows::startCustomInstall()
{
    triggerCustomInstall();
}

QCoro::Task<> ModelBrowserRows::install(QString id, double estimateGB)
{
    QPointer installer = m_installer;
    if (!installer)
        co_return;
    auto task = installer->install(id, estimateGB);
    const std::optional<ModelInstallerError> error = co_await task;
    // A refusal before launch (short disk, no tool) leaves no record; keep it
    // visible as the tag's failure, unless a pull of the tag still runs.
    // Other failures are already recorded by the installer.
    if (!installer || !error || error->kind == ModelInstallerError::Kind::InstallFailed || installer->isRunning(id))
        co_return;
    installer->recordPreflightFailure(id, error->description());
}

void ModelBrowserRows::getOllama()
{
    const QUrl url = Endpoints::url(Endpoints::ollamaDownloadPage);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    if (m_urlOpener)
        m_urlOpener(url);
    else
        QDesktopServices::openUrl(url);
}
