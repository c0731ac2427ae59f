/*
 * Bridges the lineage web page to the connected folders. Each reported page load walks the
 * registry's roots on the thread pool into a bounded tree. The finished walk is emitted as a
 * script that calls the page's setLineage function with the tree and the current agent's scope.
 * Changing the agent on a loaded page emits the same call with a null tree and the new scope, and
 * starts no walk. Static helpers build the script text and turn the agent and the tree into
 * compact JSON, and a process-wide counter tallies the walks started.
 */
#include "LineageBridge.h"

#include "BrainViews/BrainPageLocator.h"
#include "Knowledge/LocalScan.h"
#include "Knowledge/SourceRegistry.h"

#include <QFutureWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

#include <atomic>

namespace {

// Shared by every bridge in the process and incremented on pool threads, hence atomic.
std::atomic<int> lineageWalks{0};

// Depth, children per folder and nodes of the tree a lineage page draws.
constexpr int lineageDepth = 4;
constexpr int lineageChildren = 10;
// These three limits go straight to LocalScan::tree; how they cap the walk is decided there.
constexpr int lineageNodes = 220;

} // namespace

LineageBridge::LineageBridge(QObject *parent)
    : QObject(parent)
    , m_pageUrl(BrainPageLocator::url(QStringLiteral("page-lineage")))
{
}

void LineageBridge::setAgent(const QString &agent)
{
    // Setting the same id again returns early, so it sends no signal and no script.
    if (m_agent == agent)
        return;
    m_agent = agent;
    emit agentChanged();
    // Before the first pageLoaded there is no page to run scripts, and the next load's sendTree
    // reads m_agent anyway.
    if (m_loaded)
        emit script(lineageCall(QStringLiteral("null"), optsJSON(m_agent)));
}

QStringList LineageBridge::categoriesFor(const QString &agent)
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("designer"), {"media", "doc", "code"}},
        {QStringLiteral("builder"), {"code", "data", "model"}},
        {QStringLiteral("companion"), {"doc", "other"}},
        {QStringLiteral("reviewer"), {"code", "doc"}},
        {QStringLiteral("videdi"), {"data", "doc"}},
        {QStringLiteral("lex"), {"doc", "data"}},
    };
    // The id is lower-cased first, so "Designer" matches "designer". Unknown or empty ids give an
    // empty list.
    return table.value(agent.toLower());
}

QString LineageBridge::optsJSON(const QString &agent)
{
    // An empty agent becomes JSON null. For example "lex" gives
    // {"agent":"lex","cats":["doc","data"]}, while "" gives {"agent":null} with no cats key.
    QJsonObject scope{{QStringLiteral("agent"), agent.isEmpty() ? QJsonValue() : QJsonValue(agent)}};
    const QStringList cats = categoriesFor(agent);
    if (!cats.isEmpty())
        scope.insert(QStringLiteral("cats"), QJsonArray::fromStringList(cats));
    return QString::fromUtf8(QJsonDocument(scope).toJson(QJsonDocument::Compact));
}

QString LineageBridge::treeJSON(const QVariantMap &tree)
{
    const QJsonObject object = QJsonObject::fromVariantMap(tree);
    // An empty map yields the literal null, which lineageCall splices in as the tree argument.
    if (object.isEmpty())
        return QStringLiteral("null");
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString LineageBridge::lineageCall(const QString &treeJson, const QString &scopeJson)
{
    // The guard turns the call into a no-op while the page has not defined the function. The
    // two-argument arg fills %1 and %2 in one pass, so a "%" inside the JSON is not substituted
    // again.
    return QStringLiteral("window.DAZEROR_setLineage && window.DAZEROR_setLineage(%1, %2);").arg(treeJson, scopeJson);
}

int LineageBridge::walkCount()
{
    return lineageWalks.load();
}

void LineageBridge::pageLoaded()
{
    // loadedChanged fires only on the first load; later reloads skip it but still walk again.
    if (!m_loaded) {
        m_loaded = true;
        emit loadedChanged();
    }
    sendTree();
}

// The folder list is read here, on the main thread; the walk runs on the
// pool and its answer comes back only while this bridge exists.
void LineageBridge::sendTree()
{
    // The roots are copied into the task so the pool thread never touches the registry.
    const QStringList roots = SourceRegistry::shared().roots();
    // The watcher is parented to the bridge, so destroying the bridge takes the watcher and its
    // connection with it.
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher] {
        // deleteLater rather than delete, because this runs inside the watcher's own signal.
        watcher->deleteLater();
        // The newest scope: the agent may have changed while the walk ran.
        emit script(lineageCall(watcher->result(), optsJSON(m_agent)));
    });
    watcher->setFuture(QtConcurrent::run([roots] {
        ++lineageWalks;
        return treeJSON(LocalScan::tree(roots, lineageDepth, lineageChildren, lineageNodes));
    }));
}
