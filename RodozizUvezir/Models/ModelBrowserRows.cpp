#include "ModelBrowserRows.h"

#include "LMStudioCatalogService.h"
#include "ModelCatalogService.h"
#include "ModelInstallerService.h"
#include "OllamaCatalogService.h"

#include "Core/KeychainHelper.h"
#include "Core/NotificationNames.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"

#include <QCollator>
#include <QDesktopServices>
#include <QSet>

#include <algorithm>

using namespace ModelBrowserColumn;

namespace {

constexpr int reopenSetupDelayMs = 100;
constexpr int focusSetupDelayMs = 450;

struct LaneStyle
{
    const char *lane;
    int rank;
    float red, green, blue;
};

constexpr LaneStyle laneStyles[] = {
    {"frontier", 0, 0.61f, 0.44f, 0.94f},
    {"free", 1, 0.95f, 0.66f, 0.21f},
    {"dazerorFree", 2, 0.024f, 0.714f, 0.831f},
    {"local", 3, 0.18f, 0.71f, 0.55f},
    {"lmstudio", 4, 0.18f, 0.71f, 0.55f},
};
constexpr int unknownLaneRank = 99;

const LaneStyle *styleOf(const QString &lane)
{
    for (const LaneStyle &style : laneStyles) {
        if (lane == QLatin1String(style.lane))
            return &style;
    }
    return nullptr;
}

// The keyring account whose item enables a key requirement.
std::optional<QString> accountFor(AuthRequirement requirement)
{
    switch (requirement) {
    case AuthRequirement::openaiKey:
        return QStringLiteral("frontier.openai");
    case AuthRequirement::anthropicKey:
        return QStringLiteral("frontier.anthropic");
    case AuthRequirement::googleKey:
        return QStringLiteral("frontier.google");
    case AuthRequirement::groqKey:
        return QStringLiteral("frontier.groq");
    case AuthRequirement::elevenLabsKey:
        return QStringLiteral("frontier.elevenlabs");
    default:
        return std::nullopt;
    }
}

QString providerFor(const CatalogEntry &entry)
{
    switch (entry.requiredAuth) {
    case AuthRequirement::none:
        return entry.family;
    case AuthRequirement::openaiKey:
        return QStringLiteral("openai");
    case AuthRequirement::anthropicKey:
        return QStringLiteral("anthropic");
    case AuthRequirement::googleKey:
        return QStringLiteral("google");
    case AuthRequirement::groqKey:
        return QStringLiteral("groq");
    case AuthRequirement::elevenLabsKey:
        return QStringLiteral("elevenlabs");
    case AuthRequirement::ollamaCloudSignin:
        return QStringLiteral("ollama cloud");
    case AuthRequirement::localOllama:
        return QStringLiteral("ollama");
    case AuthRequirement::lmstudio:
        break;
    }
    return QStringLiteral("lm studio");
}

ModelBrowserRow catalogRow(const CatalogEntry &entry)
{
    return {entry.id,          entry.displayName,   providerFor(entry),     entry.lane,
            entry.capabilityTags, entry.description, entry.sizeGB,           entry.requiredAuth,
            entry.reachableTested, false};
}

ModelBrowserRow ollamaRow(const LLM &model)
{
    return {model.name, model.name, QStringLiteral("ollama"), QStringLiteral("local"), {},
            QStringLiteral("Discovered in your local Ollama. Ready to use."), 0, AuthRequirement::localOllama,
            false, true};
}

ModelBrowserRow lmStudioRow(const LLM &model)
{
    return {QStringLiteral("lmstudio:") + model.name, model.name, QStringLiteral("lm studio"),
            QStringLiteral("lmstudio"), {}, QStringLiteral("Loaded in LM Studio's local server."), 0,
            AuthRequirement::lmstudio, false, true};
}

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

// The keyring answers of one pass: each account is asked once.
class ModelBrowserRows::KeyPass
{
public:
    explicit KeyPass(const KeyLookup &lookup) : m_lookup(lookup) {}
    bool has(const QString &account)
    {
        auto found = m_answers.constFind(account);
        if (found == m_answers.cend())
            found = m_answers.insert(account, m_lookup ? m_lookup(account) : KeychainHelper::hasValue(account));
        return *found;
    }

private:
    const KeyLookup &m_lookup;
    QHash<QString, bool> m_answers;
};

ModelBrowserRows::ModelBrowserRows(QObject *parent) : QAbstractListModel(parent)
{
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(0);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &ModelBrowserRows::rebuild);
}

ModelBrowserRows::~ModelBrowserRows() = default;

// ---- services ---------------------------------------------------------------

template<typename Service>
static void replaceService(QPointer<Service> &slot, Service *service, QList<QMetaObject::Connection> &connections)
{
    for (const auto &connection : std::as_const(connections))
        QObject::disconnect(connection);
    connections.clear();
    slot = service;
}

void ModelBrowserRows::setCatalogService(ModelCatalogService *service)
{
    if (m_catalog == service)
        return;
    auto &connections = m_follows[&m_catalog];
    replaceService(m_catalog, service, connections);
    if (service)
        connections << connect(service, &ModelCatalogService::catalogChanged, this, &ModelBrowserRows::scheduleRebuild);
    scheduleRebuild();
    emit catalogServiceChanged();
}

void ModelBrowserRows::setInstaller(ModelInstallerService *service)
{
    if (m_installer == service)
        return;
    auto &connections = m_follows[&m_installer];
    replaceService(m_installer, service, connections);
    if (service) {
        connections << connect(service, &ModelInstallerService::installationsChanged, this,
                               &ModelBrowserRows::scheduleRebuild)
                    << connect(service, &ModelInstallerService::ollamaAvailableChanged, this,
                               &ModelBrowserRows::scheduleRebuild);
    }
    scheduleRebuild();
    emit installerChanged();
}

void ModelBrowserRows::setOllamaCatalog(OllamaCatalogService *service)
{
    if (m_ollama == service)
        return;
    auto &connections = m_follows[&m_ollama];
    replaceService(m_ollama, service, connections);
    if (service) {
        connections << connect(service, &OllamaCatalogService::discoveredLLMsChanged, this,
                               &ModelBrowserRows::scheduleRebuild);
    }
    scheduleRebuild();
    emit ollamaCatalogChanged();
}

void ModelBrowserRows::setLMStudioCatalog(LMStudioCatalogService *service)
{
    if (m_lmStudio == service)
        return;
    auto &connections = m_follows[&m_lmStudio];
    replaceService(m_lmStudio, service, connections);
    if (service) {
        connections << connect(service, &LMStudioCatalogService::discoveredModelsChanged, this,
                               &ModelBrowserRows::scheduleRebuild)
                    << connect(service, &LMStudioCatalogService::serverAvailableChanged, this,
                               &ModelBrowserRows::scheduleRebuild);
    }
    scheduleRebuild();
    emit lmStudioCatalogChanged();
}

void ModelBrowserRows::scheduleRebuild()
{
    m_rebuildTimer.start();
}

bool ModelBrowserRows::ollamaAvailable() const
{
    return m_installer && m_installer->ollamaAvailable();
}

bool ModelBrowserRows::lmStudioAvailable() const
{
    return m_lmStudio && m_lmStudio->serverAvailable();
}

std::optional<InstallProgress> ModelBrowserRows::progressOf(const QString &id) const
{
    return m_installer ? m_installer->installation(id) : std::nullopt;
}

// ---- rows -------------------------------------------------------------------

QList<ModelBrowserRow> ModelBrowserRows::sortedRows() const
{
    QList<ModelBrowserRow> rows;
    QSet<QString> catalogIDs;
    if (m_catalog) {
        for (const CatalogEntry &entry : m_catalog->catalog()) {
            rows.append(catalogRow(entry));
            catalogIDs.insert(entry.id);
        }
    }
    if (m_ollama) {
        for (const LLM &model : m_ollama->discoveredLLMs()) {
            if (model.host == LLMHost::mac && !catalogIDs.contains(model.name))
                rows.append(ollamaRow(model));
        }
    }
    if (m_lmStudio) {
        for (const LLM &model : m_lmStudio->discoveredModels())
            rows.append(lmStudioRow(model));
    }

    QCollator collator; // the user's locale
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(), [&collator](const ModelBrowserRow &a, const ModelBrowserRow &b) {
        const int rankA = laneOrder(a.lane), rankB = laneOrder(b.lane);
        if (rankA != rankB)
            return rankA < rankB;
        if (a.reachableTested != b.reachableTested)
            return a.reachableTested;
        return collator.compare(a.displayName, b.displayName) < 0;
    });
    return rows;
}

int ModelBrowserRows::laneOrder(const QString &lane)
{
    const LaneStyle *style = styleOf(lane);
    return style ? style->rank : unknownLaneRank;
}

QColor ModelBrowserRows::laneAccent(const QString &lane)
{
    const LaneStyle *style = styleOf(lane);
    return style ? QColor::fromRgbF(style->red, style->green, style->blue) : browserCyan;
}

bool ModelBrowserRows::isEnabled(const ModelBrowserRow &row) const
{
    KeyPass keys(m_keyLookup);
    return isEnabled(row, keys);
}

bool ModelBrowserRows::isEnabled(const ModelBrowserRow &row, KeyPass &keys) const
{
    switch (row.requiredAuth) {
    case AuthRequirement::none:
        return true;
    case AuthRequirement::ollamaCloudSignin:
    case AuthRequirement::localOllama:
        return isDiscoveredOllamaName(row.id);
    case AuthRequirement::lmstudio:
        return isLoadedInLMStudio(row.id);
    default:
        return keys.has(accountFor(row.requiredAuth).value_or(QString()));
    }
}

bool ModelBrowserRows::isDiscoveredOllamaName(const QString &name) const
{
    if (!m_ollama)
        return false;
    const QList<LLM> &models = m_ollama->discoveredLLMs();
    return std::any_of(models.cbegin(), models.cend(), [&name](const LLM &model) { return model.name == name; });
}

bool ModelBrowserRows::isLoadedInLMStudio(const QString &id) const
{
    if (!m_lmStudio)
        return false;
    static const QString prefix = QStringLiteral("lmstudio:");
    const QString name = id.startsWith(prefix) ? id.mid(prefix.size()) : id;
    const QList<LLM> &models = m_lmStudio->discoveredModels();
    return std::any_of(models.cbegin(), models.cend(), [&name](const LLM &model) { return model.name == name; });
}

QString ModelBrowserRows::setupHint(AuthRequirement requirement) const
{
    switch (requirement) {
    case AuthRequirement::none:
        return {};
    case AuthRequirement::openaiKey:
        return QStringLiteral("Paste an OpenAI API key in Setup → Frontier.");
    case AuthRequirement::anthropicKey:
        return QStringLiteral("Paste an Anthropic API key in Setup → Frontier.");
    case AuthRequirement::googleKey:
        return QStringLiteral("Paste a Google API key in Setup → Frontier.");
    case AuthRequirement::groqKey:
        return QStringLiteral("Paste a Groq API key in Setup → Frontier.");
    case AuthRequirement::elevenLabsKey:
        return QStringLiteral("Paste an ElevenLabs API key in Setup → Voice.");
    case AuthRequirement::ollamaCloudSignin:
        return QStringLiteral("Sign in to Ollama Cloud in Setup → Free.");
    case AuthRequirement::localOllama:
        return ollamaAvailable()
                   ? QStringLiteral("Install via Setup → Local · or click the Install button on this row.")
                   : QStringLiteral("Install Ollama first, then run `ollama pull` for this model.");
    case AuthRequirement::lmstudio:
        break;
    }
    return QStringLiteral("Start LM Studio and load this model (Developer tab → Start Server).");
}

Trailing ModelBrowserRows::trailing(const ModelBrowserRow &row, bool enabled) const
{
    return ModelBrowserColumn::trailing(row.requiredAuth, enabled, ollamaAvailable(), progressOf(row.id));
}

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

void ModelBrowserRows::rebuild()
{
    m_rebuildTimer.stop();
    KeyPass keys(m_keyLookup);
    const QList<ModelBrowserRow> rows = sortedRows();
    QList<Shown> shown;
    shown.reserve(rows.size());
    int active = 0;
    for (const ModelBrowserRow &row : rows) {
        Shown entry;
        entry.enabled = isEnabled(row, keys);
        entry.progress = progressOf(row.id);
        entry.trailing = ModelBrowserColumn::trailing(row.requiredAuth, entry.enabled, ollamaAvailable(),
                                                      entry.progress);
        active += entry.enabled ? 1 : 0;
        shown.append(entry);
    }

    const bool sameRows = rows == m_rows;
    if (sameRows) {
        m_shown = shown;
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    } else {
        const int oldTotal = totalCount();
        beginResetModel();
        m_rows = rows;
        m_shown = shown;
        endResetModel();
        if (oldTotal != totalCount())
            emit totalCountChanged();
    }
    if (active != m_activeCount) {
        m_activeCount = active;
        emit activeCountChanged();
    }
    publishSummary();
}

// ---- summary: count line, banner, custom panel ------------------------------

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

// ---- list model -------------------------------------------------------------

int ModelBrowserRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ModelBrowserRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    return roleValue(m_rows.at(index.row()), m_shown.at(index.row()), role);
}

QVariant ModelBrowserRows::roleValue(const ModelBrowserRow &row, const Shown &shown, int role) const
{
    const std::optional<InstallProgress> &progress = shown.progress;
    const InstallState state = progress ? progress->state : InstallState::idle();
    switch (role) {
    case IdRole:
        return row.id;
    case DisplayNameRole:
        return row.displayName;
    case ProviderRole:
        return row.provider;
    case LaneRole:
        return row.lane;
    case LaneAccentRole:
        return laneAccent(row.lane);
    case CapabilityTagsRole:
        return row.capabilityTags;
    case DescriptionRole:
        return row.description;
    case SizeBadgeRole:
        return row.sizeGB > 0 ? QString::asprintf("%.1f GB", row.sizeGB) : QString();
    case EnabledRole:
        return shown.enabled;
    case TooltipRole:
        return shown.enabled ? QStringLiteral("Active — %1 is ready to use").arg(row.displayName)
                             : setupHint(row.requiredAuth);
    case SetupHintRole:
        return setupHint(row.requiredAuth);
    case TrailingRole:
        return name(shown.trailing);
    case InstallViewRole:
        return name(installView(progress));
    case PercentRole:
        return state.percent();
    case PercentTextRole:
        return percentText(state.percent());
    case FailureMessageRole:
        return state.message();
    case InstallTooltipRole:
        return installTooltip(row.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> ModelBrowserRows::roleNames() const
{
    return {
        {IdRole, "rowID"},
        {DisplayNameRole, "displayName"},
        {ProviderRole, "provider"},
        {LaneRole, "lane"},
        {LaneAccentRole, "laneAccent"},
        {CapabilityTagsRole, "capabilityTags"},
        {DescriptionRole, "rowDescription"},
        {SizeBadgeRole, "sizeBadge"},
        {EnabledRole, "rowEnabled"},
        {TooltipRole, "tooltip"},
        {SetupHintRole, "setupHint"},
        {TrailingRole, "trailing"},
        {InstallViewRole, "installView"},
        {PercentRole, "percent"},
        {PercentTextRole, "percentText"},
        {FailureMessageRole, "failureMessage"},
        {InstallTooltipRole, "installTooltip"},
    };
}

// ---- actions ----------------------------------------------------------------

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
