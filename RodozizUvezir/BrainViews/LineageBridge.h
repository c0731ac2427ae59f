#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

// Feeds the lineage page: after each finished load the connected folders as
// a bounded tree, walked off the main thread, with the scope of `agent`; an
// agent change on a loaded page sends the scope alone and walks nothing.
// A walk still running when the view goes is dropped with it.
class LineageBridge : public QObject
{
    Q_OBJECT
    // The agent id whose categories the page shows; empty for none.
    Q_PROPERTY(QString agent READ agent WRITE setAgent NOTIFY agentChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QUrl pageUrl READ pageUrl CONSTANT)

public:
    explicit LineageBridge(QObject *parent = nullptr);

    QString agent() const { return m_agent; }
    void setAgent(const QString &agent);
    bool loaded() const { return m_loaded; }
    QUrl pageUrl() const { return m_pageUrl; }

    // The categories an agent works with (its id compared in lower case);
    // empty for every agent that sees the whole tree.
    static QStringList categoriesFor(const QString &agent);
    // {"agent": id or null, "cats": [...] only when the agent has a list}.
    static QString optsJSON(const QString &agent);
    // The tree as compact JSON, or "null" when there is nothing to send.
    static QString treeJSON(const QVariantMap &tree);
    static QString lineageCall(const QString &treeJson, const QString &scopeJson);

    // Tree walks started by any lineage page in this process.
    static int walkCount();

    Q_INVOKABLE void pageLoaded();
    Q_INVOKABLE void pageLost() {}

signals:
    void agentChanged();
    void loadedChanged();
    // A script for the page; the view runs it and ignores its result.
    void script(const QString &source);

private:
    void sendTree();

    QString m_agent;
    QUrl m_pageUrl;
    bool m_loaded = false;
};
