#pragma once

#include "InstallProgress.h"
#include "InstallState.h"
#include "ModelInstallerError.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class OllamaPullProcess;

// Installs Ollama models on this machine by running `ollama pull <model>`, one
// child process per model, and publishes one progress record per model id. It
// also tells whether the local Ollama server answers.
//
// A record stays after its pull has ended until a new install or a pre-flight
// failure of the same id replaces it. `lastError` is set by failed pulls and
// pre-flight failures and is never cleared.
class ModelInstallerService : public QObject
{
    Q_OBJECT
    // model id → InstallProgress, for screens
    Q_PROPERTY(QVariantMap installations READ installationsForScreens NOTIFY installationsChanged)
    Q_PROPERTY(bool ollamaAvailable READ ollamaAvailable NOTIFY ollamaAvailableChanged)
    // empty until the first failure
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    // Free bytes on the home volume; nothing when the file system cannot say.
    using FreeDiskSource = std::function<std::optional<qint64>()>;

    // The text recorded for a model id that may not reach the tool.
    static inline const QString invalidModelNameMessage = QStringLiteral("invalid model name");

    // Starts one probe of the local Ollama server.
    explicit ModelInstallerService(QObject *parent = nullptr);
    ~ModelInstallerService() override;

    const QHash<QString, InstallProgress> &installations() const { return m_installations; }
    std::optional<InstallProgress> installation(const QString &modelID) const;
    QVariantMap installationsForScreens() const;
    bool ollamaAvailable() const { return m_ollamaAvailable; }
    QString lastError() const { return m_lastError; }

    // Checks the id, the free disk (1.3 × the estimate) and the tool, then
    // launches the pull and returns once it runs; from then on the outcome is
    // visible only in `installations` and `lastError`. Returns at once, with
    // no error and no change, while a pull of the same id is still running.
    QCoro::Task<std::optional<ModelInstallerError>> install(QString modelID, double estimatedSizeGB);
    // GET "/api/tags" on this machine's Ollama with a 3 s limit; `ollamaAvailable`
    // follows the most recently started probe.
    QCoro::Task<> probeOllamaAvailable();

    // Sends the terminate signal to the pull of that id, if one runs; the record
    // turns cancelled once the tool has exited.
    Q_INVOKABLE void cancel(const QString &modelID);
    // Records a failure that happened before any process ran.
    Q_INVOKABLE void recordPreflightFailure(const QString &modelID, const QString &message);
    // Free space of the home volume in units of 2^30 bytes; 0 when unknown.
    Q_INVOKABLE double diskAvailableGB() const;
    Q_INVOKABLE bool isRunning(const QString &modelID) const { return m_running.contains(modelID); }

    // For screens, which cannot await: start an install or a probe and let the
    // records tell the rest. A refusal before launch is dropped here.
    Q_INVOKABLE void startInstall(const QString &modelID, double estimatedSizeGB);
    Q_INVOKABLE void startProbe();

    // An id the tool may receive: not empty, not starting with "-" (it would
    // read as an option), no white space and no control characters.
    static bool isAcceptableModelID(const QString &modelID);
    // Seams for tests and for callers that know better.
    void setToolCandidates(const QStringList &paths) { m_toolCandidates = paths; }
    void setFreeDiskSource(FreeDiskSource source) { m_freeDisk = std::move(source); }
    // Whether the `ollama` tool is where installs look for it.
    bool hasTool() const;

signals:
    void installationsChanged();
    void ollamaAvailableChanged();
    void lastErrorChanged();

protected:
    // Replaces the record of its id and publishes it. Protected so a test can
    // set states that no tool output leads to.
    void store(const InstallProgress &record);

private:
    // Where the tool is looked for: the seam's list, else OllamaTool's.
    QStringList toolCandidates() const;
    void setState(const QString &modelID, const InstallState &state);
    void setLastError(const QString &message);
    void setOllamaAvailable(bool available);
    void handleOutputChunk(const QString &modelID, const QByteArray &chunk);
    void handleOutputLine(const QString &modelID, const QString &line);
    void finishPull(OllamaPullProcess *pull, const InstallState &finalState);

    QHash<QString, InstallProgress> m_installations;
    QHash<QString, OllamaPullProcess *> m_running;
    bool m_ollamaAvailable = false;
    QString m_lastError;
    quint64 m_probeGeneration = 0;
    std::optional<QStringList> m_toolCandidates;
    FreeDiskSource m_freeDisk;
};
