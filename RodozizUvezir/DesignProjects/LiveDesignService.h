#pragma once

#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/LocalDesignModel.h"
#include "Lanes/BundledLLMService.h"
#include "Platform/Async.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class ChatViewModel;

// A quick "ghost" design of the brief while the user types it: once the
// trimmed brief has rested for the quiet time with the toolbar's live mode
// on, this machine's chat model is asked for one small component, and its
// block becomes the ghost. Without a local model the ghost is a card that
// repeats the brief. One per process, made by the application object and
// linked by the start-up work; main thread only.
class LiveDesignService : public QObject
{
    Q_OBJECT
    // The latest preview markup; null when there is none.
    Q_PROPERTY(QVariant ghostHTML READ ghostHTMLValue NOTIFY ghostHTMLChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    // The latest failed request's description; nothing clears it. Null when none.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
public:
    static constexpr std::chrono::milliseconds defaultQuietTime{800};
    static inline const QString commitAuthor = QStringLiteral("Live preview");
    static inline const QString promptOpening = QStringLiteral(
        "Quick design preview — produce one self-contained ```html block for this brief.\n"
        "Keep it minimal, single component, no boilerplate.\n\nBRIEF: ");
    static constexpr qsizetype placeholderBriefLength = 160;

    explicit LiveDesignService(QObject *parent = nullptr);
    // Cancels the waiting preview and its request; nothing is applied afterwards.
    ~LiveDesignService() override;

    // Held weakly; any may go away later. The bundled model is kept for the
    // wiring's sake: a preview never asks it.
    void attach(ClusterClient *cluster, OllamaCatalogService *ollamaCatalog, BundledLLMService *bundledLLM,
                DesignToolbarState *toolbar);

    ClusterClient *cluster() const { return m_cluster; }
    OllamaCatalogService *ollamaCatalog() const { return m_ollamaCatalog; }
    BundledLLMService *bundledLLM() const { return m_bundledLLM; }
    DesignToolbarState *toolbar() const { return m_toolbar; }

    const std::optional<QString> &ghostHTML() const { return m_ghostHTML; }
    bool isGenerating() const { return m_isGenerating; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    // Every change of the brief, untrimmed. Schedules, replaces or drops a
    // preview; returns at once.
    Q_INVOKABLE void onBriefChanged(const QString &brief);
    Q_INVOKABLE void clearGhost();
    // Posts the ghost into the chat as a "Live preview" design, which the
    // canvas then shows, and clears it. Without a ghost nothing happens.
    Q_INVOKABLE void commitGhost(ChatViewModel *chat);

    // The chat entry a committed ghost becomes.
    static QString committedBody(const QString &ghost);
    // The ghost when no model of this machine can be asked: why, when known,
    // and the brief's first characters as they are, markup and all.
    static QString placeholderCard(const QString &brief, const QString &why = {});
    static QString prompt(const QString &trimmedBrief);

    std::chrono::milliseconds quietTime() const { return m_quietTime; }
    void setQuietTime(std::chrono::milliseconds quiet) { m_quietTime = quiet; }
    std::chrono::milliseconds requestTimeout() const { return m_requestTimeout; }
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

signals:
    void ghostHTMLChanged();
    void isGeneratingChanged();
    void lastErrorChanged();

private:
    // The wait and the request in one task, so cancelling the wait's token
    // also aborts the request.
    static QCoro::Task<> waitThenGenerate(QPointer<LiveDesignService> self, QString brief, CancelToken cancel,
                                          std::chrono::milliseconds quiet);
    static QCoro::Task<> generate(QPointer<LiveDesignService> self, QString brief, CancelToken cancel);
    void setGhost(std::optional<QString> ghost);
    void setGenerating(bool generating);
    void setLastError(const QString &error);
    QVariant ghostHTMLValue() const { return m_ghostHTML ? QVariant(*m_ghostHTML) : QVariant(); }
    QVariant lastErrorValue() const { return m_lastError ? QVariant(*m_lastError) : QVariant(); }

    std::optional<QString> m_ghostHTML;
    bool m_isGenerating = false;
    std::optional<QString> m_lastError;
    QString m_lastBrief;
    std::optional<CancelToken> m_pending;
    std::chrono::milliseconds m_quietTime = defaultQuietTime;
    std::chrono::milliseconds m_requestTimeout = LocalDesignModel::livePreviewTimeout;
    QPointer<ClusterClient> m_cluster;
    QPointer<OllamaCatalogService> m_ollamaCatalog;
    QPointer<BundledLLMService> m_bundledLLM;
    QPointer<DesignToolbarState> m_toolbar;
};
