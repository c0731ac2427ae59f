#pragma once

#include "BrainOption.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QVariantMap>

#include <memory>
#include <optional>

class OllamaCatalogService;
class QProcess;

// The brain tier chosen per agent, kept in user defaults across launches, and
// the `ollama pull` of a local brain model that a choice needs, with progress,
// status and error texts per agent. At most one pull runs per agent; pulls of
// different agents run side by side, and none of them blocks the caller.
class BrainDownloadManager : public QObject
{
    Q_OBJECT
    // agent id → tier raw value
    Q_PROPERTY(QVariantMap selections READ selectionsForScreens NOTIFY selectionsChanged)
    // agent id → fraction done; only while that agent's pull runs
    Q_PROPERTY(QVariantMap downloadProgress READ downloadProgressForScreens NOTIFY downloadProgressChanged)
    Q_PROPERTY(QVariantMap statusMessage READ statusMessageForScreens NOTIFY statusMessageChanged)
    Q_PROPERTY(QVariantMap lastError READ lastErrorForScreens NOTIFY lastErrorChanged)

public:
    using Tier = BrainOption::Tier;

    struct ProgressLine
    {
        std::optional<double> percent;
        std::optional<QString> label;
        friend bool operator==(const ProgressLine &, const ProgressLine &) = default;
    };

    static inline const QString defaultsKeyPrefix = QStringLiteral("dazeror.brain.tier.");
    static constexpr qsizetype labelLength = 80;
    static constexpr qsizetype failureTextLength = 160;

    // Loads the choices stored for the public agents.
    explicit BrainDownloadManager(QObject *parent = nullptr);
    ~BrainDownloadManager() override;

    const QHash<QString, Tier> &selections() const { return m_selections; }
    const QHash<QString, double> &downloadProgress() const { return m_downloadProgress; }
    const QHash<QString, QString> &statusMessage() const { return m_statusMessage; }
    const QHash<QString, QString> &lastError() const { return m_lastError; }

    // Not owned; installed tests read its list as of its last refresh.
    void attach(OllamaCatalogService *catalog);
    // The stored choice, else the recommendation for this machine.
    Tier effectiveTier(const QString &agentID) const;
    bool isInstalled(const BrainOption &option) const;
    // Records the choice and starts the pull it needs, if any; returns at once.
    void select(const BrainOption &option);
    bool isPulling(const QString &agentID) const { return m_pulls.contains(agentID); }
    // The tier whose model the agent's running pull fetches.
    std::optional<Tier> pullingTier(const QString &agentID) const;

    // The first "<digits> %" of a line gives the fraction; the label is the
    // trimmed line, cut to 80 characters; a blank line gives neither.
    static ProgressLine parseOllamaProgressLine(const QString &line);
    QVariantMap selectionsForScreens() const;
    QVariantMap downloadProgressForScreens() const;
    QVariantMap statusMessageForScreens() const;
    QVariantMap lastErrorForScreens() const;

signals:
    void selectionsChanged();
    void downloadProgressChanged();
    void statusMessageChanged();
    void lastErrorChanged();

private:
    struct Pull
    {
        QProcess *process = nullptr;
        QString modelName;
        Tier tier = Tier::full;
        QString outputTail;
        QByteArray errorHead;
        // One decoder for the run: a character split between two reads is
        // finished by the second.
        std::shared_ptr<QStringDecoder> outputDecoder;
    };

    bool catalogContains(const QString &modelName) const;
    void startDownload(const QString &modelName, const QString &agentID);
    void readOutput(const QString &agentID);
    void readErrors(const QString &agentID);
    void finishPull(const QString &agentID, int exitCode);
    void failPull(const QString &agentID, const QString &message);
    void forgetPull(const QString &agentID);

    void setProgress(const QString &agentID, std::optional<double> value);
    void setStatus(const QString &agentID, std::optional<QString> text);
    void setError(const QString &agentID, std::optional<QString> text);

    QHash<QString, Tier> m_selections;
    QHash<QString, double> m_downloadProgress;
    QHash<QString, QString> m_statusMessage;
    QHash<QString, QString> m_lastError;
    QHash<QString, Pull> m_pulls;
    QPointer<OllamaCatalogService> m_catalog;
};
