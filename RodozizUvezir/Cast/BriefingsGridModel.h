#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

class BriefGenerator;

// The briefs grid of the soul dashboard: one tile per agent with today's
// brief file and whether it is there, the agent shown large, and the runs of
// the shared generator that (re)make briefs. A tile looks at its file again
// whenever a run for its label ends, whoever started it.
class BriefingsGridModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QStringList agents READ agents WRITE setAgents NOTIFY agentsChanged)
    // "" shows the grid; an id shows that agent's brief large.
    Q_PROPERTY(QString selectedAgent READ selectedAgent WRITE setSelectedAgent NOTIFY selectedAgentChanged)
    // The date of the files looked for, "yyyy-MM-dd" (UTC, as the generator names them).
    Q_PROPERTY(QString dateText READ dateText NOTIFY tilesChanged)
    // The large view's agent: shown only while its file is there now.
    Q_PROPERTY(bool selectedPresent READ selectedPresent NOTIFY selectedAgentChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectedAgentChanged)
    Q_PROPERTY(QUrl selectedUrl READ selectedUrl NOTIFY selectedAgentChanged)
    // The agent's own accent; invalid for ids without one (the view takes the palette's).
    Q_PROPERTY(QColor selectedAccent READ selectedAccent NOTIFY selectedAgentChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, AccentRole, FileUrlRole, HasBriefRole };
    using Clock = std::function<QDateTime()>;

    explicit BriefingsGridModel(QObject *parent = nullptr);
    // Tests share a generator of their own.
    explicit BriefingsGridModel(BriefGenerator &generator, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QStringList &agents() const { return m_agents; }
    void setAgents(const QStringList &agents);
    const QString &selectedAgent() const { return m_selectedAgent; }
    void setSelectedAgent(const QString &agentID);
    QString dateText() const;
    bool selectedPresent() const;
    QString selectedTitle() const;
    QUrl selectedUrl() const;
    QColor selectedAccent() const;

    // "Designer", else the id with each word capitalised.
    static QString titleOf(const QString &agentID);
    // The agent's accent, else opaque mid grey.
    static QColor tileAccentOf(const QString &agentID);
    // Today's file of the agent: the label of the id itself, not of its key.
    QString briefPathOf(const QString &agentID) const;

    Q_INVOKABLE void select(const QString &agentID) { setSelectedAgent(agentID); }
    Q_INVOKABLE void deselect() { setSelectedAgent(QString()); }
    // Looks at every file again (the view does on showing).
    Q_INVOKABLE void refresh();
    // Start runs without waiting: the buttons.
    Q_INVOKABLE void generate(const QString &agentID);
    Q_INVOKABLE void generateAll();

    // Runs the generator for one agent and waits. The interpreter and the
    // script are looked up at every run; without the script nothing starts.
    QCoro::Task<> regenerate(QString agentID);
    // Every agent in order, one run at a time, those with a brief included.
    QCoro::Task<> regenerateAll();

    void setClock(Clock clock);

signals:
    void agentsChanged();
    void selectedAgentChanged();
    void tilesChanged();

private:
    static QCoro::Task<> regenerateAllOf(QPointer<BriefingsGridModel> self, QStringList agents);
    void recheckLabel(const QString &label);
    void recheckRow(qsizetype row);

    BriefGenerator &m_generator;
    QStringList m_agents;
    QList<bool> m_present;
    QString m_selectedAgent;
    bool m_selectedPresent = false;
    Clock m_clock = &QDateTime::currentDateTimeUtc;
};
