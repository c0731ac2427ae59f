// The model browser's summary: the count line, the runtime banner and the custom-model panel.

#include "ModelBrowserRows.h"

#include "LMStudioCatalogService.h"
#include "ModelCatalogService.h"
#include "ModelInstallerService.h"
#include "OllamaCatalogService.h"

#include "Platform/Endpoints.h"

using namespace ModelBrowserColumn;

namespace {

// Backquoted code in a monospaced font; everything else escaped.
QString styledCode(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char('`'));
    QString styled;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString escaped = pieces.at(i).toHtmlEscaped();
        const bool code = i % 2 == 1 && i + 1 < pieces.size();
        styled += code ? QStringLiteral("<font face=\"monospace\">%1</font>").arg(escaped)
                       : (i % 2 == 1 ? QStringLiteral("`") + escaped : escaped);
    }
    return styled;
}

} // namespace

QString ModelBrowserRows::countLine() const
{
    return QStringLiteral("%1 active · %2 total").arg(m_activeCount).arg(totalCount());
}

QString ModelBrowserRows::bannerTitle() const
{
    const bool ollama = ollamaAvailable(), lmStudio = lmStudioAvailable();
    if (ollama && lmStudio)
        return {};
    if (ollama)
        return QStringLiteral("LM Studio not detected (optional).");
    return lmStudio ? QStringLiteral("Ollama not detected.") : QStringLiteral("Neither Ollama nor LM Studio detected.");
}

QString ModelBrowserRows::bannerBody() const
{
    const bool ollama = ollamaAvailable(), lmStudio = lmStudioAvailable();
    if (ollama && lmStudio)
        return {};
    if (ollama)
        return QStringLiteral("Start LM Studio → Developer tab → Start Server to surface any loaded models in this list.");
    if (lmStudio) {
        return QStringLiteral("Dazeror Free rows install via `ollama pull` — install Ollama from %1 to enable them.")
            .arg(Endpoints::value(Endpoints::ollamaWebDomain));
    }
    return QStringLiteral("Local + Dazeror Free rows stay greyed until at least one local runtime is reachable.");
}

QString ModelBrowserRows::bannerBodyStyled() const
{
    return styledCode(bannerBody());
}

bool ModelBrowserRows::showsGetOllama() const
{
    return !ollamaAvailable();
}

void ModelBrowserRows::setCustomModelOpen(bool open)
{
    if (m_customModelOpen == open)
        return;
    m_customModelOpen = open;
    emit customModelOpenChanged();
}

void ModelBrowserRows::setCustomModelID(const QString &text)
{
    if (m_customModelID == text)
        return;
    m_customModelID = text;
    emit customModelIDChanged();
    publishSummary();
}

bool ModelBrowserRows::customInstallEnabled() const
{
    return !trimmedCustomModelID().isEmpty() && ollamaAvailable();
}

QVariantMap ModelBrowserRows::customProgress() const
{
    const QString id = trimmedCustomModelID();
    const std::optional<InstallProgress> record = id.isEmpty() ? std::nullopt : progressOf(id);
    if (!record)
        return {};
    const InstallState &state = record->state;
    return {
        {QStringLiteral("id"), record->id},
        {QStringLiteral("view"), name(panelView(*record))},
        {QStringLiteral("percent"), state.percent()},
        {QStringLiteral("percentText"), percentText(state.percent())},
        {QStringLiteral("message"), state.message()},
    };
}

QString ModelBrowserRows::libraryAddress()
{
    return Endpoints::value(Endpoints::ollamaLibrary);
}

namespace {

// Signals only changes, counting from what a reader saw before the first
// publish: nothing is known of that, so the first publish signals every value.
template<typename Value, typename Signal>
void publishBrowserValue(ModelBrowserRows *rows, std::optional<Value> &last, const Value &now, Signal changed)
{
    if (last == now)
        return;
    last = now;
    emit(rows->*changed)();
}

} // namespace

void ModelBrowserRows::publishSummary()
{
    publishBrowserValue(this, m_lastCountLine, countLine(), &ModelBrowserRows::countLineChanged);
    publishBrowserValue(this, m_lastBannerTitle, bannerTitle(), &ModelBrowserRows::bannerTitleChanged);
    publishBrowserValue(this, m_lastBannerVisible, bannerVisible(), &ModelBrowserRows::bannerVisibleChanged);
    publishBrowserValue(this, m_lastBannerBody, bannerBody(), &ModelBrowserRows::bannerBodyChanged);
    publishBrowserValue(this, m_lastGetOllama, showsGetOllama(), &ModelBrowserRows::showsGetOllamaChanged);
    publishBrowserValue(this, m_lastCustomEnabled, customInstallEnabled(), &ModelBrowserRows::customInstallEnabledChanged);
    publishBrowserValue(this, m_lastCustomProgress, customProgress(), &ModelBrowserRows::customProgressChanged);
}
