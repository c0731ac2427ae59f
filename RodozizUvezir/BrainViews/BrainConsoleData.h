#pragma once

#include "Platform/Async.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <chrono>
#include <memory>

// One (agent, service) cell of the routing daemon's spend table.
struct SavingsRow
{
    Q_GADGET
    Q_PROPERTY(QString agent MEMBER agent)
    Q_PROPERTY(QString service MEMBER service)
    Q_PROPERTY(qint64 tokens MEMBER tokens)
    Q_PROPERTY(double usdSpent MEMBER usdSpent)
    Q_PROPERTY(double usdSaved MEMBER usdSaved)
public:
    QString agent;
    QString service;
    qint64 tokens = 0;
    double usdSpent = 0;
    double usdSaved = 0;

    friend bool operator==(const SavingsRow &, const SavingsRow &) = default;
};

// A skill one agent learned today.
struct SkillRow
{
    Q_GADGET
    Q_PROPERTY(QString agent MEMBER agent)
    Q_PROPERTY(QString skill MEMBER skill)
public:
    QString agent;
    QString skill;

    friend bool operator==(const SkillRow &, const SkillRow &) = default;
};

struct SavingsDetail
{
    QList<SavingsRow> rows;
    double totalSpent = 0;
    double totalSaved = 0;
};

// The daemon's answers read leniently: a malformed part gives zeros or an
// empty list, never an error. Rows come in the order sent; the totals are
// the daemon's, not sums of the rows.
SavingsDetail decodeSavings(const QJsonObject &object);
QList<SkillRow> decodeSkills(const QJsonObject &object);

// What the Brain Console shows of the routing daemon: today's spend and
// savings and learned skills, polled while the console is open, and the
// short stream of thoughts its questions produce. One store per opening.
class BrainConsoleData : public QObject
{
    Q_OBJECT
    // Lists of row maps, so views show every row by its index.
    Q_PROPERTY(QVariantList savings READ savingsList NOTIFY savingsChanged)
    Q_PROPERTY(QVariantList skills READ skillsList NOTIFY skillsChanged)
    Q_PROPERTY(int savingsCount READ savingsCount NOTIFY savingsChanged)
    Q_PROPERTY(int skillsCount READ skillsCount NOTIFY skillsChanged)
    Q_PROPERTY(double totalSpent READ totalSpent NOTIFY totalSpentChanged)
    Q_PROPERTY(double totalSaved READ totalSaved NOTIFY totalSavedChanged)
    Q_PROPERTY(QStringList liveThoughts READ liveThoughts NOTIFY liveThoughtsChanged)
    Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)
    // The pause after each poll and each request's limit, read when a loop
    // starts; shorter than 4 s only in tests.
    Q_PROPERTY(int intervalMs READ intervalMs WRITE setIntervalMs NOTIFY timingsChanged)
    Q_PROPERTY(int requestLimitMs READ requestLimitMs WRITE setRequestLimitMs NOTIFY timingsChanged)

public:
    static constexpr int maxThoughts = 24;
    static constexpr std::chrono::milliseconds defaultInterval{4000};
    static constexpr std::chrono::milliseconds defaultRequestLimit{4000};
    // A larger answer is dropped like a broken one.
    static constexpr qint64 maxBodyBytes = 16 * 1024 * 1024;

    explicit BrainConsoleData(QObject *parent = nullptr);
    ~BrainConsoleData() override;

    const QList<SavingsRow> &savings() const { return m_savings; }
    const QList<SkillRow> &skills() const { return m_skills; }
    QVariantList savingsList() const { return m_savingsList; }
    QVariantList skillsList() const { return m_skillsList; }
    int savingsCount() const { return int(m_savings.size()); }
    int skillsCount() const { return int(m_skills.size()); }
    double totalSpent() const { return m_totalSpent; }
    double totalSaved() const { return m_totalSaved; }
    QStringList liveThoughts() const { return m_thoughts; }
    bool polling() const { return m_loop != nullptr; }

    int intervalMs() const { return int(m_interval.count()); }
    void setIntervalMs(int ms);
    int requestLimitMs() const { return int(m_requestLimit.count()); }
    void setRequestLimitMs(int ms);

    // Polls at once, then again `interval` after each finished poll; a running
    // loop is replaced.
    Q_INVOKABLE void start();
    // Ends the loop: no poll starts after this call, and the requests in
    // flight are aborted on the next event-loop turn.
    Q_INVOKABLE void stop();

    Q_INVOKABLE void push(const QString &thought);

    // One poll's results; an absent one leaves its values as they are.
    void apply(const std::optional<SavingsDetail> &savings, const std::optional<QList<SkillRow>> &skills);

signals:
    void savingsChanged();
    void skillsChanged();
    void totalSpentChanged();
    void totalSavedChanged();
    void liveThoughtsChanged();
    void pollingChanged();
    void timingsChanged();

private:
    struct Loop;
    void endLoop();

    QList<SavingsRow> m_savings;
    QList<SkillRow> m_skills;
    // Made once per change: views read the lists many times.
    QVariantList m_savingsList;
    QVariantList m_skillsList;
    double m_totalSpent = 0;
    double m_totalSaved = 0;
    QStringList m_thoughts;
    std::chrono::milliseconds m_interval = defaultInterval;
    std::chrono::milliseconds m_requestLimit = defaultRequestLimit;
    std::shared_ptr<Loop> m_loop;
};
