#pragma once

#include "ComfyTypes.h"
#include "ComfyUIClient.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

// The image studio's state: the ComfyUI address, the generation settings, the
// connection and run state and the last run's pictures. It checks the server
// (probe), runs one text-to-image graph to its end (generate) and asks the
// server to stop (stop); each operation builds its own client from the
// address at that moment and ends in a state, never in an error. Settings
// live in the studio's user defaults and are saved only by probe and generate.
class ComfyStudioModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString baseURLString READ baseURLString WRITE setBaseURLString NOTIFY baseURLStringChanged)
    Q_PROPERTY(ComfyConnectionState state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QStringList checkpoints READ checkpoints WRITE setCheckpoints NOTIFY checkpointsChanged)
    Q_PROPERTY(QString selectedCheckpoint READ selectedCheckpoint WRITE setSelectedCheckpoint NOTIFY selectedCheckpointChanged)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    Q_PROPERTY(QString negativePrompt READ negativePrompt WRITE setNegativePrompt NOTIFY negativePromptChanged)
    Q_PROPERTY(int width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(int steps READ steps WRITE setSteps NOTIFY stepsChanged)
    Q_PROPERTY(double cfg READ cfg WRITE setCfg NOTIFY cfgChanged)
    Q_PROPERTY(QString sampler READ sampler WRITE setSampler NOTIFY samplerChanged)
    Q_PROPERTY(QString scheduler READ scheduler WRITE setScheduler NOTIFY schedulerChanged)
    Q_PROPERTY(int seed READ seed WRITE setSeed NOTIFY seedChanged)
    Q_PROPERTY(bool randomizeSeed READ randomizeSeed WRITE setRandomizeSeed NOTIFY randomizeSeedChanged)
    // Null while there is none.
    Q_PROPERTY(QVariant currentPromptID READ currentPromptIDValue NOTIFY currentPromptIDChanged)
    Q_PROPERTY(QVariant queueNumber READ queueNumberValue NOTIFY queueNumberChanged)
    Q_PROPERTY(QList<ComfyImageResult> images READ images WRITE setImages NOTIFY imagesChanged)
    Q_PROPERTY(QString rawHistorySummary READ rawHistorySummary WRITE setRawHistorySummary NOTIFY rawHistorySummaryChanged)

    Q_PROPERTY(QStringList samplers READ samplers CONSTANT)
    Q_PROPERTY(QStringList schedulers READ schedulers CONSTANT)
    // For the screen: the state's parts, its chip and whether it is busy.
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY stateChanged)
    Q_PROPERTY(QString chipText READ chipText NOTIFY stateChanged)
    Q_PROPERTY(QString chipTone READ chipTone NOTIFY stateChanged)
    // One map per result for the cards: id, filename, caption, url, hasImage,
    // source (the picture's address in the image provider).
    Q_PROPERTY(QVariantList imageCards READ imageCards NOTIFY imagesChanged)
    // The checkpoint menu: "No models loaded" alone while the list is empty,
    // and the entry of the selection (-1 when it is not listed).
    Q_PROPERTY(QStringList checkpointChoices READ checkpointChoices NOTIFY checkpointsChanged)
    // Changes whenever a card's picture comes or goes (see pictureSource).
    Q_PROPERTY(int pictureRevision READ pictureRevision NOTIFY picturesChanged)
    Q_PROPERTY(int checkpointChoice READ checkpointChoice NOTIFY checkpointChoiceChanged)

public:
    using Sleep = std::function<QCoro::Task<bool>(std::chrono::milliseconds)>;
    using SeedSource = std::function<int()>;

    static constexpr std::chrono::milliseconds pollInterval{1000};
    static constexpr int pollLimit = 180;
    static constexpr int largestSeed = 2147483647;
    // Card-sized pictures held at once: those of the cards in view, then the
    // most recently seen ones. A card scrolled back into view has its
    // picture fetched again.
    static constexpr int heldPictures = 12;
    static const QString settingsPrefix;

    struct Chip
    {
        QString text;
        // "secondary", "orange", "green" or "red".
        QString tone;
    };
    // What the status chip shows for a state.
    static Chip chip(const ComfyConnectionState &state);

    explicit ComfyStudioModel(QObject *parent = nullptr);
    ~ComfyStudioModel() override;

    QString baseURLString() const { return m_baseURLString; }
    ComfyConnectionState state() const { return m_state; }
    QStringList checkpoints() const { return m_checkpoints; }
    QString selectedCheckpoint() const { return m_selectedCheckpoint; }
    QString prompt() const { return m_prompt; }
    QString negativePrompt() const { return m_negativePrompt; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int steps() const { return m_steps; }
    double cfg() const { return m_cfg; }
    QString sampler() const { return m_sampler; }
    QString scheduler() const { return m_scheduler; }
    int seed() const { return m_seed; }
    bool randomizeSeed() const { return m_randomizeSeed; }
    std::optional<QString> currentPromptID() const { return m_currentPromptID; }
    std::optional<int> queueNumber() const { return m_queueNumber; }
    QList<ComfyImageResult> images() const { return m_images; }
    QString rawHistorySummary() const { return m_rawHistorySummary; }

    void setBaseURLString(const QString &value);
    void setState(const ComfyConnectionState &value);
    void setCheckpoints(const QStringList &value);
    void setSelectedCheckpoint(const QString &value);
    void setPrompt(const QString &value);
    void setNegativePrompt(const QString &value);
    void setWidth(int value);
    void setHeight(int value);
    void setSteps(int value);
    void setCfg(double value);
    void setSampler(const QString &value);
    void setScheduler(const QString &value);
    void setSeed(int value);
    void setRandomizeSeed(bool value);
    void setCurrentPromptID(const std::optional<QString> &value);
    void setQueueNumber(std::optional<int> value);
    void setImages(const QList<ComfyImageResult> &value);
    void setRawHistorySummary(const QString &value);

    static QStringList samplers();
    static QStringList schedulers();
    bool isRunning() const { return m_state.isBusy(); }
    QString chipText() const { return chip(m_state).text; }
    QString chipTone() const { return chip(m_state).tone; }
    QVariantList imageCards() const;

    // A client for the current address; none when it is no http(s) URL.
    std::optional<ComfyUIClient> client() const;

    QCoro::Task<> probe();
    QCoro::Task<> generate();
    QCoro::Task<> stop();

    // The screen's buttons: each starts its operation and returns at once.
    Q_INVOKABLE void startProbe() { probe(); }
    Q_INVOKABLE void startGenerate() { generate(); }
    Q_INVOKABLE void startStop() { stop(); }
    // The screen was shown: a model that never checked its server does so now.
    Q_INVOKABLE void appeared();
    // Hands a result's "view" address to the desktop's handler.
    Q_INVOKABLE void openImage(int index) const;
    Q_INVOKABLE void chooseCheckpoint(int choice);
    // A card came into view or left it; `id` is its result's id.
    Q_INVOKABLE void showPicture(const QString &id);
    Q_INVOKABLE void hidePicture(const QString &id);
    // The provider address of a held picture; empty while it is not held.
    Q_INVOKABLE QString pictureSource(const QString &id) const;
    int pictureRevision() const { return m_pictureRevision; }
    int heldPictureCount() const;
    QStringList checkpointChoices() const;
    int checkpointChoice() const;

    // The seven-node text-to-image graph sent as the "prompt" member.
    static QJsonObject workflow(const QString &checkpoint, const QString &prompt, const QString &negative,
                                int width, int height, int steps, double cfg, const QString &sampler,
                                const QString &scheduler, int seed);
    // "completed=<true|false|unknown>" and the last four status messages, one a line.
    static QString compactSummary(const QJsonObject &history);

    // Seams: the wait between history polls, and the random seed's draw.
    void setSleep(Sleep sleep) { m_sleep = std::move(sleep); }
    void setSeedSource(SeedSource source) { m_seedSource = std::move(source); }

    void classBegin() override;
    void componentComplete() override {}

signals:
    void baseURLStringChanged();
    void stateChanged();
    void checkpointsChanged();
    void selectedCheckpointChanged();
    void promptChanged();
    void negativePromptChanged();
    void widthChanged();
    void heightChanged();
    void stepsChanged();
    void cfgChanged();
    void samplerChanged();
    void schedulerChanged();
    void seedChanged();
    void randomizeSeedChanged();
    void currentPromptIDChanged();
    void queueNumberChanged();
    void imagesChanged();
    void rawHistorySummaryChanged();
    void checkpointChoiceChanged();
    void picturesChanged();

private:
    void load();
    void persist() const;
    QVariant currentPromptIDValue() const;
    QVariant queueNumberValue() const;
    QCoro::Task<std::optional<ComfyError>> pollForResult(const ComfyUIClient &client, QString promptID);
    QCoro::Task<> reloadPicture(QUuid id);
    qsizetype indexOf(const QUuid &id) const;
    void hold(qsizetype index, const QImage &picture);
    void letGoOfUnseen();

    QString m_baseURLString;
    ComfyConnectionState m_state;
    QStringList m_checkpoints;
    QString m_selectedCheckpoint;
    QString m_prompt;
    QString m_negativePrompt;
    int m_width = 1024;
    int m_height = 1024;
    int m_steps = 24;
    double m_cfg = 7.0;
    QString m_sampler;
    QString m_scheduler;
    int m_seed = 0;
    bool m_randomizeSeed = true;
    std::optional<QString> m_currentPromptID;
    std::optional<int> m_queueNumber;
    QList<ComfyImageResult> m_images;
    QString m_rawHistorySummary;

    // Held pictures, least recently seen first; how many cards show each.
    QList<QUuid> m_heldOrder;
    QHash<QUuid, int> m_shown;
    QSet<QUuid> m_reloading;
    int m_pictureRevision = 0;

    Sleep m_sleep;
    SeedSource m_seedSource;
};
