#pragma once

#include "Knowledge/LocalKnowledgeDistiller.h"
#include "Knowledge/LocalKnowledgePages.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

class CaptureService;
class FileRevealer;
class FolderPicker;

// Private knowledge from the user's own folders: the user picks a folder, a
// background walk summarises its busiest sub-folders with this machine's
// Ollama model (or a metadata sentence), writes one private page per area
// and an index line each, and every summary joins the capture log. Nothing
// is sent anywhere but the local server. Walks run one after another on one
// worker thread that outlives the service, so a later walk never appends to
// the index while an earlier one does.
class LocalKnowledgeService : public QObject
{
    Q_OBJECT
    // {"kind": "idle" | "scanning" | "done" | "failed", "areas": n, "text": t}
    Q_PROPERTY(QVariantMap phase READ phaseValue NOTIFY phaseChanged)
    Q_PROPERTY(QString lastLine READ lastLine NOTIFY lastLineChanged)
    Q_PROPERTY(int indexedAreas READ indexedAreas NOTIFY indexedAreasChanged)
    // Of those, the areas a model summarised; the rest carry the metadata line.
    Q_PROPERTY(int summarizedAreas READ summarizedAreas NOTIFY summarizedAreasChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY phaseChanged)

public:
    struct Phase
    {
        enum class Kind { idle, scanning, done, failed };
        Kind kind = Kind::idle;
        int areas = 0;
        QString text;
        friend bool operator==(const Phase &, const Phase &) = default;
    };

    using Clock = std::function<QDateTime()>;

    static constexpr int areasPerScan = 20;

    explicit LocalKnowledgeService(QObject *parent = nullptr);
    ~LocalKnowledgeService() override;

    const Phase &phase() const { return m_phase; }
    QString lastLine() const { return m_lastLine; }
    int indexedAreas() const { return m_indexedAreas; }
    int summarizedAreas() const { return m_summarizedAreas; }
    bool isScanning() const { return m_phase.kind == Phase::Kind::scanning; }

    // Held weakly; without it no summary is recorded.
    void attachCapture(CaptureService *capture);
    CaptureService *capture() const { return m_capture; }

    // Seams: the "scanned" date, the two time-outs, the dialog and the file manager.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setTimeouts(std::chrono::milliseconds tags, std::chrono::milliseconds chat);
    void setFolderPicker(std::unique_ptr<FolderPicker> picker);
    void setFileRevealer(std::unique_ptr<FileRevealer> revealer);

    Q_INVOKABLE void chooseFolderAndScan();
    // Starts a walk of `root` in the background; refused while one runs.
    Q_INVOKABLE void scan(const QString &root, int maxFolders);
    Q_INVOKABLE void revealIndex();
    Q_INVOKABLE void forgetAll();

    static LocalKnowledgePages::Locations locations() { return LocalKnowledgePages::Locations::standard(); }
    static QString pickerTitle();
    static QString pickerMessage();
    static QString pickerConfirm();

signals:
    void phaseChanged();
    void lastLineChanged();
    void indexedAreasChanged();
    void summarizedAreasChanged();

private:
    void complete(const QString &root, const QList<LocalKnowledgeDistiller::FolderResult> &results);
    void recordSummaries(const QList<LocalKnowledgeDistiller::FolderResult> &results);
    void refreshIndexedCount();
    void setPhase(const Phase &phase);
    void setLastLine(const QString &line);
    void setIndexedAreas(int count);
    void setSummarizedAreas(int count);
    QVariantMap phaseValue() const;

    Phase m_phase;
    QString m_lastLine;
    int m_indexedAreas = 0;
    int m_summarizedAreas = 0;
    QPointer<CaptureService> m_capture;
    Clock m_clock;
    LocalKnowledgeDistiller::Settings m_settings;
    std::unique_ptr<FolderPicker> m_picker;
    std::unique_ptr<FileRevealer> m_revealer;
};
