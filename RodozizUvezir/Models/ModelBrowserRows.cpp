// The model browser's rows: the services it follows, the merged and ordered rows, and the list model.

#include "ModelBrowserRows.h"

#include "LMStudioCatalogService.h"
#include "ModelCatalogService.h"
#include "ModelInstallerService.h"
#include "OllamaCatalogService.h"

#include "Core/KeychainHelper.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

using namespace ModelBrowserColumn;

namespace {

// The sort rank of a lane and its accent colour, given as red, green and blue fractions from 0 to
// 1.
struct LaneStyle
{
    const char *lane;
    int rank;
    float red, green, blue;
};

// Lanes are matched by name. Their sort order comes from rank, not from the order of the entries
// here. The local and lmstudio lanes share one accent colour.
constexpr LaneStyle laneStyles[] = {
    {"frontier", 0, 0.61f, 0.44f, 0.94f},
    {"free", 1, 0.95f, 0.66f, 0.21f},
    {"dazerorFree", 2, 0.024f, 0.714f, 0.831f},
    {"local", 3, 0.18f, 0.71f, 0.55f},
    {"lmstudio", 4, 0.18f, 0.71f, 0.55f},
};
// Sorts any lane not in the table after every known lane, whose ranks run from 0 to 4.
constexpr int unknownLaneRank = 99;

// A linear scan with an exact, case-sensitive name match. It answers null for an unknown lane.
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

// Entries that need no credential show their family as the provider. Every other requirement maps
// to one fixed provider name.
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

// Aggregate initialisation, so the values must follow the field order of ModelBrowserRow. Catalog
// rows are never marked as dynamic discovery.
ModelBrowserRow catalogRow(const CatalogEntry &entry)
{
    return {entry.id,          entry.displayName,   providerFor(entry),     entry.lane,
            entry.capabilityTags, entry.description, entry.sizeGB,           entry.requiredAuth,
            entry.reachableTested, false};
}

// The id and the display name are both the Ollama model name. This lets the installer record and
// isDiscoveredOllamaName match the row by that name, and localOllama makes the row enabled while
// Ollama lists it.
ModelBrowserRow ollamaRow(const LLM &model)
{
    return {model.name, model.name, QStringLiteral("ollama"), QStringLiteral("local"), {},
            QStringLiteral("Discovered in your local Ollama. Ready to use."), 0, AuthRequirement::localOllama,
            false, true};
}

// The "lmstudio:" prefix keeps this id apart from a catalog or Ollama row with the same model
// name. isLoadedInLMStudio strips the prefix again before matching.
ModelBrowserRow lmStudioRow(const LLM &model)
{
    return {QStringLiteral("lmstudio:") + model.name, model.name, QStringLiteral("lm studio"),
            QStringLiteral("lmstudio"), {}, QStringLiteral("Loaded in LM Studio's local server."), 0,
            AuthRequirement::lmstudio, false, true};
}

} // namespace

// The keyring answers of one pass: each account is asked once.
class ModelBrowserRows::KeyPass
{
public:
    // Holds only a reference to the lookup, so a pass must not outlive the KeyLookup it was built
    // from. Both passes in this code are locals built on m_keyLookup.
    explicit KeyPass(const KeyLookup &lookup) : m_lookup(lookup) {}
    bool has(const QString &account)
    {
        // Both true and false answers are cached. For example, three rows that need the OpenAI key
        // ask the keyring once per pass. With no lookup set, KeychainHelper is asked instead.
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
    // A single-shot timer with a zero interval. Any number of scheduleRebuild calls within one
    // turn of the event loop run a single rebuild once control returns to the loop.
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(0);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &ModelBrowserRows::rebuild);
}

ModelBrowserRows::~ModelBrowserRows() = default;

// ---- services ---------------------------------------------------------------

template<typename Service>
static void replaceService(QPointer<Service> &slot, Service *service, QList<QMetaObject::Connection> &connections)
{
    // The old service's connections are cut before the slot changes, so a replaced service can no
    // longer schedule passes. The slot is a QPointer, so a deleted service reads as null.
    for (const auto &connection : std::as_const(connections))
        QObject::disconnect(connection);
    connections.clear();
    slot = service;
}

void ModelBrowserRows::setCatalogService(ModelCatalogService *service)
{
    if (m_catalog == service)
        return;
    // Each service kind keeps its own connection list, keyed by the address of its member slot.
    auto &connections = m_follows[&m_catalog];
    replaceService(m_catalog, service, connections);
    // The rebuild is scheduled even when the service is cleared, so the rows that came from it
    // disappear in the next pass.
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
    // Restarting a timer that is already pending still yields one pass.
    m_rebuildTimer.start();
}

bool ModelBrowserRows::ollamaAvailable() const
{
    // When there is no installer, Ollama counts as unavailable.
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
    // The sources are appended in a fixed order: catalog, then Ollama, then LM Studio. The stable
    // sort keeps this order among rows that compare equal.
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
            // Only Ollama models hosted on this machine appear, and a model whose name is already
            // a catalog id is skipped, so the catalog row stands for it.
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
    // Rows are ordered by lane rank, then tested rows before untested ones, then by display name,
    // ignoring case and following the user's locale. For example, an untested frontier row "Alpha"
    // follows a tested frontier row "Zeta", and every free row follows both.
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
    // A fresh pass is built for each call, so the keyring is read again here. rebuild instead
    // shares one pass across all rows.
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
        // Both Ollama requirements count as enabled only while the Ollama catalog lists a model
        // named exactly as the row id.
        return isDiscoveredOllamaName(row.id);
    case AuthRequirement::lmstudio:
        return isLoadedInLMStudio(row.id);
    default:
        // The five key requirements are enabled when the keyring holds an item for their account.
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
    // Accepts both a prefixed row id and a plain model name.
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
        // The wording depends on whether the installer reports Ollama as available. That value can
        // change between passes.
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
    // Reads the install record live from the installer, whereas rebuild stores it in Shown.
    return ModelBrowserColumn::trailing(row.requiredAuth, enabled, ollamaAvailable(), progressOf(row.id));
}

void ModelBrowserRows::rebuild()
{
    // Stopping the timer keeps an already scheduled pass from repeating this one right after it.
    m_rebuildTimer.stop();
    // One keyring pass serves every row, so each account is asked at most once per rebuild.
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

    // When the new rows equal the old ones field by field, only the computed state changes. A
    // single dataChanged over all rows keeps each view's position and selection. Otherwise the
    // model is reset. The empty check avoids signalling an invalid range.
    const bool sameRows = rows == m_rows;
    if (sameRows) {
        m_shown = shown;
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    } else {
        // Taken before the reset, because totalCount follows m_rows.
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
    // Runs last, after m_rows, m_shown and m_activeCount hold the new pass.
    publishSummary();
}

// ---- list model -------------------------------------------------------------

int ModelBrowserRows::rowCount(const QModelIndex &parent) const
{
    // A flat list: child indexes have no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ModelBrowserRows::data(const QModelIndex &index, int role) const
{
    // m_shown is assigned together with m_rows and holds one entry for each row, so the same row
    // number is valid in both.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    return roleValue(m_rows.at(index.row()), m_shown.at(index.row()), role);
}

QVariant ModelBrowserRows::roleValue(const ModelBrowserRow &row, const Shown &shown, int role) const
{
    const std::optional<InstallProgress> &progress = shown.progress;
    // A row with no record reads as the idle state, so the percent and message roles still answer.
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
        // One decimal place: 4.73 gives "4.7 GB". A size of 0 gives empty text, so no badge is
        // shown.
        return row.sizeGB > 0 ? QString::asprintf("%.1f GB", row.sizeGB) : QString();
    case EnabledRole:
        return shown.enabled;
    case TooltipRole:
        // An enabled row's tooltip names it as ready. A disabled row's tooltip repeats its setup
        // hint.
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
    // These are the names delegates use to read each role. The keys must match the Role enum
    // above.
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
