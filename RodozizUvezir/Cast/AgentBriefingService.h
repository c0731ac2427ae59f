#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

class BriefGenerator;

// The one owner of the daily video brief shown at any moment. Given an agent
// it presents today's brief when the file is there, or runs the outside
// generator for it and presents the brief when the run made it. The main
// canvas shows the preparing pill while `isPreparing` and the brief's sheet
// while both `presentingURL` and `presentingAgent` are set.
class AgentBriefingService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl presentingURL READ presentingURL NOTIFY presentingURLChanged)
    // The agent key of the brief presented or being prepared; "" for none.
    Q_PROPERTY(QString presentingAgent READ presentingAgent NOTIFY presentingAgentChanged)
    // True while any run this service started is going on.
    Q_PROPERTY(bool isPreparing READ isPreparing NOTIFY isPreparingChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    // True for a few seconds after a brief could not be prepared, so the
    // failure line shows after the preparing pill has gone.
    Q_PROPERTY(bool failureShown READ failureShown NOTIFY failureShownChanged)
    Q_PROPERTY(QString outputDir READ outputDir CONSTANT)
    Q_PROPERTY(QString pythonScript READ pythonScript CONSTANT)
    Q_PROPERTY(QString venvPython READ venvPython CONSTANT)

public:
    using Clock = std::function<QDateTime()>;

    static const QString failureStatus;
    static constexpr std::chrono::milliseconds failureShowTime{6000};

    // The folders come from the home folder now; the interpreter is chosen
    // now, once: the audio environment's when it is there, else the fallback.
    explicit AgentBriefingService(QObject *parent = nullptr);
    // Tests share a generator of their own.
    explicit AgentBriefingService(BriefGenerator &generator, QObject *parent = nullptr);

    const QUrl &presentingURL() const { return m_presentingURL; }
    const QString &presentingAgent() const { return m_presentingAgent; }
    bool isPreparing() const { return !m_inFlightAgents.isEmpty(); }
    const QString &status() const { return m_status; }
    bool failureShown() const { return m_failureShown; }
    const QString &outputDir() const { return m_outputDir; }
    const QString &pythonScript() const { return m_pythonScript; }
    const QString &venvPython() const { return m_venvPython; }
    bool isInFlight(const QString &key) const { return m_inFlightAgents.contains(key); }

    // Presents today's brief of the agent, or starts preparing it; returns at once.
    Q_INVOKABLE void openBrief(const QString &agentID);
    // Clears the presented brief; runs going on still report when they end.
    Q_INVOKABLE void dismissBrief();

    // The UTC date of today's file comes from this clock.
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void presentingURLChanged();
    void presentingAgentChanged();
    void isPreparingChanged();
    void statusChanged();
    void failureShownChanged();
    // The agent's brief could not be prepared (its key, as `presentingAgent`).
    void briefFailed(const QString &agentKey);

private:
    static QCoro::Task<> prepare(QPointer<AgentBriefingService> self, BriefGenerator *generator, QString interpreter,
                                 QString script, QString label, QString key, Clock clock);
    void finishRun(const QString &key, const QString &label, bool made);
    QString todaysPath(const QString &label) const;
    void setPresentingURL(const QUrl &url);
    void setPresentingAgent(const QString &key);
    void setStatus(const QString &status);
    void fail(const QString &key);
    void setFailureShown(bool shown);

    BriefGenerator &m_generator;
    const QString m_outputDir;
    const QString m_pythonScript;
    const QString m_venvPython;
    QUrl m_presentingURL;
    QString m_presentingAgent;
    QString m_status;
    bool m_failureShown = false;
    QTimer m_failureTimer;
    QSet<QString> m_inFlightAgents;
    Clock m_clock = &QDateTime::currentDateTimeUtc;
};
