#pragma once

#include "DazerorRuntime/Expected.h"
#include "Platform/LocalChatModel.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class DirectOllamaClient;
class OllamaCatalogService;

// Where a persona-drift run stands. Only the fields of its kind mean
// anything: `agentID` for drafting and done, `pairCount` and `fileURL` for
// done, `message` for failed.
class DriftBridgePhase
{
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString agentID MEMBER agentID)
    Q_PROPERTY(qint64 pairCount MEMBER pairCount)
    Q_PROPERTY(QUrl fileURL MEMBER fileURL)
    Q_PROPERTY(QString message MEMBER message)
public:
    enum class Kind { idle, drafting, writing, done, failed };
    Q_ENUM(Kind)

    Kind kind = Kind::idle;
    QString agentID;
    qint64 pairCount = 0;
    QUrl fileURL;
    QString message;

    static DriftBridgePhase idle() { return {}; }
    static DriftBridgePhase drafting(const QString &agentID);
    static DriftBridgePhase writing();
    static DriftBridgePhase done(const QString &agentID, qint64 pairCount, const QUrl &fileURL);
    static DriftBridgePhase failed(const QString &message);

    // A drafting or writing run.
    bool isRunning() const { return kind == Kind::drafting || kind == Kind::writing; }
};

// Turns one observation of an agent drifting out of character into training
// data: the agent's own model on this machine (else this machine's chat
// model) drafts counter-example conversations, every
// reply line that is a valid training pair is appended to the agent's
// identity counter file in the learning folder (where an outside training
// cycle picks it up), and the run is noted in the agent journal.
//
// One per studio, owned by the application object, which links it after
// creation (non-owning; either link may go away at any time):
//     auto *drift = new DriftBridgeService(app);
//     drift->setCluster(cluster);
//     drift->setOllamaCatalog(ollamaCatalog);
//     registerDriftBridgeSingleton(*drift); // QML: DriftBridgeService
// Runs report only through `phase`; they are not serialised, so callers
// offer no second run while `phase.isRunning()`.
class DriftBridgeService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DriftBridgePhase phase READ phase WRITE setPhase NOTIFY phaseChanged)

public:
    using Phase = DriftBridgePhase;

    static inline const QString errorDomain = QStringLiteral("DriftBridge");
    static constexpr double requestTimeoutSeconds = 120;
    static inline const QString noPairsPrefix = QStringLiteral("Agent returned no parseable JSONL pairs. Raw:\n");
    static constexpr qsizetype rawExcerptLength = 400;
    static inline const QString journalFileName = QStringLiteral("agent-journal-zoruviz.jsonl");

    explicit DriftBridgeService(QObject *parent = nullptr);
    ~DriftBridgeService() override;

    const Phase &phase() const { return m_phase; }
    // Every assignment is announced; phases are never compared.
    void setPhase(const Phase &phase);

    DirectOllamaClient *cluster() const;
    void setCluster(DirectOllamaClient *cluster);
    OllamaCatalogService *ollamaCatalog() const;
    void setOllamaCatalog(OllamaCatalogService *catalog);
    void attach(DirectOllamaClient *cluster, OllamaCatalogService *ollamaCatalog);

    // Why a run for the agent would send nothing, naming the way on; empty
    // while a model can be asked, and before the catalog's first listing.
    // It may change whenever modelsChanged is announced.
    QString missingModelLine(const QString &agentID) const;

    // One run; never fails at its interface. `driftNote` is used trimmed in
    // the prompt and as given in the journal.
    QCoro::Task<> captureCounterExamples(QString agentID, QString driftNote, qint64 pairCount);
    // The same run for callers that cannot await; it goes on by itself.
    Q_INVOKABLE void startCapture(const QString &agentID, const QString &driftNote, int pairCount);
    Q_INVOKABLE void reset();

    // ---- The steps of a run, public so each rule can be checked ----------

    // The built-in title, else the id with each word capitalised ("lab" gives "Lab").
    static QString agentTitle(const QString &agentID);
    static QString buildPrompt(const QString &agentID, const QString &driftNote, qint64 pairCount);
    // The agent's own trained model ("o-<id>…") when it is one of this
    // machine's chat models, else this machine's chat model as every local
    // feature chooses it; never a model of another host, a cloud relay or an
    // embedding model. It is asked on this machine's Ollama.
    static LocalChatModel::Choice resolveBrain(const OllamaCatalogService &catalog, const QString &agentID);
    // The reply lines that are single-line training pairs, trimmed, in order.
    static QStringList parseJSONLLines(const QString &reply);

    static QString learningDir();
    static QString counterFilePath(const QString &agentID);
    static QString journalPath();
    // Every occurrence of the home folder's path replaced by "~".
    static QString abbreviatingHome(const QString &path);

    // Appends the lines (and a final line feed) to the agent's counter file,
    // creating the learning folder when missing; the file's path, or why not.
    static Dazeror::Expected<QString> appendToCounterFile(const QString &agentID, const QStringList &lines);
    static QJsonObject journalRecord(const QString &agentID, const QString &driftNote, qint64 lineCount,
                                     const QString &filePath, const QDateTime &now);
    // Appends the journal line; failures are ignored.
    static void journal(const QString &agentID, const QString &driftNote, qint64 lineCount, const QString &filePath);

signals:
    void phaseChanged();
    // The catalog was linked or listed this machine's models again.
    void modelsChanged();

private:
    QCoro::Task<Dazeror::Expected<QString>> fireAgent(QString agentID, QString prompt);

    Phase m_phase;
    QPointer<DirectOllamaClient> m_cluster;
    QPointer<OllamaCatalogService> m_ollamaCatalog;
};

Q_DECLARE_METATYPE(DriftBridgePhase)
