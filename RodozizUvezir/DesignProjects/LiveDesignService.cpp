/*
 * Turns brief changes into at most one local-model request after a quiet pause. Each change with
 * live mode on cancels the pending token, makes a new one, and starts a coroutine that sleeps for
 * the quiet time, then generates unless it was cancelled or the service is gone. The coroutines
 * reach the service only through a QPointer and check it after waiting. The outcome becomes the
 * ghost (a placeholder card or the reply's first HTML block) or sets lastError.
 */
#include "LiveDesignService.h"

#include "Core/ChatColors.h"
#include "Chat/ChatViewModel.h"
#include "Chat/HTMLCodeExtractor.h"
#include "DesignProjects/DesignToolbarState.h"
#include "Lanes/BundledLLMService.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Graphemes.h"

LiveDesignService::LiveDesignService(QObject *parent)
    : QObject(parent)
{
}

LiveDesignService::~LiveDesignService()
{
    if (m_pending)
        m_pending->cancel();
}

void LiveDesignService::attach(ClusterClient *cluster, OllamaCatalogService *ollamaCatalog,
                               BundledLLMService *bundledLLM, DesignToolbarState *toolbar)
{
    m_cluster = cluster;
    m_ollamaCatalog = ollamaCatalog;
    m_bundledLLM = bundledLLM;
    m_toolbar = toolbar;
}

void LiveDesignService::onBriefChanged(const QString &brief)
{
    // A wait already running is left alone: only the ghost goes.
    if (!m_toolbar || !m_toolbar->liveMode()) {
        setGhost(std::nullopt);
        return;
    }
    // Compared with the last brief actually sent to the model, not the last one typed. Example:
    // after "a" was generated, typing "ab" schedules a wait; typing back to "a" returns here, and
    // the wait for "ab" still runs.
    const QString trimmed = brief.trimmed();
    if (trimmed == m_lastBrief)
        return;
    // Only the newest brief may fire, so the previous wait or request is cancelled before a fresh
    // token is made.
    if (m_pending)
        m_pending->cancel();
    m_pending = CancelToken();
    // m_pending holds the token the task was given; the next change or the destructor cancels it.
    auto task = waitThenGenerate(QPointer(this), trimmed, *m_pending, m_quietTime);
    Q_UNUSED(task) // runs on by itself
}

QCoro::Task<> LiveDesignService::waitThenGenerate(QPointer<LiveDesignService> self, QString brief,
                                                  CancelToken cancel, std::chrono::milliseconds quiet)
{
    co_await cancellableSleep(quiet, cancel);
    if (!self || cancel.isCancelled())
        co_return;
    co_await generate(self, brief, cancel);
}

QCoro::Task<> LiveDesignService::generate(QPointer<LiveDesignService> self, QString brief, CancelToken cancel)
{
    // An empty brief, or one arriving while a request runs, is dropped without updating
    // m_lastBrief, so the same brief can be tried again later.
    if (brief.isEmpty() || self->m_isGenerating)
        co_return;
    self->setGenerating(true);
    // Set before the request, so the brief counts as sent even if the request fails.
    self->m_lastBrief = brief;
    const LocalDesignModel::Partners partners{self->m_cluster, self->m_ollamaCatalog};
    const LocalDesignModel::Outcome outcome =
        co_await LocalDesignModel::call(partners, prompt(brief), self->m_requestTimeout, cancel);
    // A service taken down meanwhile gets no late update.
    if (!self)
        co_return;
    // With no local model, the ghost becomes the card showing the reason. A reply without an HTML
    // block keeps the previous ghost. An error only sets lastError and leaves the ghost as it was.
    if (const auto *none = std::get_if<LocalDesignModel::NoLocalModel>(&outcome)) {
        self->setGhost(placeholderCard(brief, none->line));
    } else if (const auto *reply = std::get_if<LocalDesignModel::Reply>(&outcome)) {
        if (const std::optional<QString> block = HTMLCodeExtractor::firstHTMLBlock(reply->text))
            self->setGhost(*block);
    } else if (const auto *error = std::get_if<ModelCallError>(&outcome)) {
        self->setLastError(error->description);
    }
    // Every outcome reaches this line, which clears isGenerating so the next brief can start a
    // request.
    self->setGenerating(false);
}

void LiveDesignService::clearGhost()
{
    setGhost(std::nullopt);
}

void LiveDesignService::commitGhost(ChatViewModel *chat)
{
    if (!m_ghostHTML || !chat)
        return;
    // Posted in purple under the Live preview author, wrapped by committedBody.
    chat->appendMessage(chat->makeMessage(commitAuthor, ChatColors::purple(), committedBody(*m_ghostHTML)));
    setGhost(std::nullopt);
}

// Example: "<p>x</p>" becomes an opening html fence, then "<p>x</p>", then a closing fence, each
// on its own line.
QString LiveDesignService::committedBody(const QString &ghost)
{
    return QStringLiteral("```html\n") + ghost + QStringLiteral("\n```");
}

// The reason is HTML-escaped and gets its own line only when non-empty. The brief is cut to
// placeholderBriefLength graphemes rather than code units.
QString LiveDesignService::placeholderCard(const QString &brief, const QString &why)
{
    const QString whyLine = why.isEmpty() ? QString()
                                          : QStringLiteral("  <p style=\"margin:8px 0 0;font-size:14px;"
                                                           "line-height:1.5;font-weight:600\">")
                                                + why.toHtmlEscaped() + QStringLiteral("</p>\n");
    return QStringLiteral("<div style=\"padding:30px;background:#0c0e15;border:1px dashed rgba(155,111,240,.3);"
                          "border-radius:12px;font:14px system-ui;color:#e6e6f0;max-width:420px\">\n"
                          "  <div style=\"font:600 10px system-ui;letter-spacing:1.5px;color:#9b9ea8\">LIVE PREVIEW"
                          "</div>\n")
           + whyLine + QStringLiteral("  <p style=\"margin:8px 0 0;font-size:12px;line-height:1.5\">")
           + Graphemes::left(brief, placeholderBriefLength) + QStringLiteral("</p>\n</div>");
}

QString LiveDesignService::prompt(const QString &trimmedBrief)
{
    return promptOpening + trimmedBrief;
}

// An unchanged value emits nothing, so clearing an absent ghost is silent.
void LiveDesignService::setGhost(std::optional<QString> ghost)
{
    if (m_ghostHTML == ghost)
        return;
    m_ghostHTML = std::move(ghost);
    emit ghostHTMLChanged();
}

void LiveDesignService::setGenerating(bool generating)
{
    if (m_isGenerating == generating)
        return;
    m_isGenerating = generating;
    emit isGeneratingChanged();
}

void LiveDesignService::setLastError(const QString &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}
