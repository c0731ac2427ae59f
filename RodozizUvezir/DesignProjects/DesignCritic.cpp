/*
 * Audits the design on the canvas with a local model and publishes the findings, the badge state
 * and any failure for the views. onDesignChanged starts a settle delay under a fresh change token.
 * When that delay runs out undisturbed, runCritic builds the prompt, callReviewer asks the local
 * model or the bundled fallback, and finishAudit parses the answer. finishAudit updates the
 * issues, the last analysed markup and the error through setters that also signal badgeChanged.
 * Only one audit runs at a time; a design that arrives meanwhile marks an audit as missed, and
 * that design is audited once the running audit finishes. The lifetime token, cancelled in the
 * destructor, keeps suspended coroutines from publishing afterwards.
 */
#include "DesignCritic.h"

#include "Core/DesignSystemRegistry.h"
#include "DesignProjects/LocalDesignModel.h"
#include "Lanes/BundledLLMService.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Diagnostics.h"
#include "Platform/Graphemes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace {

// The prompt is this opening, then the token manifest, then the closing text, then the markup.
const QString promptOpening = QStringLiteral(
    "You are Reviewer — a UX critic AND a Dazeror Standard token-conformance auditor.\n"
    "Audit this rendered HTML for:\n"
    "1. Accessibility (ARIA, contrast, heading order, tap targets)\n"
    "2. Hierarchy (visual weight, scan path)\n"
    "3. Layout (alignment, rhythm)\n"
    "4. TOKEN VIOLATIONS — raw hex (e.g. #abc, #aabbcc), raw rem/em, or non-scale px values\n"
    "\n"
    "Design system tokens for reference:\n");

// The categories asked for include "tokens", which categoryFromRaw does not know; such findings
// become Category::other, just as unknown severities become info.
const QString promptClosing = QStringLiteral(
    "\n\n"
    "Return ONLY a JSON object with this shape:\n"
    "\n"
    "{\n"
    "  \"issues\":[\n"
    "    {\"selector\":\"<CSS selector>\",\"severity\":\"info|warning|error\","
    "\"category\":\"accessibility|hierarchy|layout|tokens|other\",\"message\":\"<one-sentence problem>\","
    "\"suggestion\":\"<one-sentence fix>\"}\n"
    "  ],\n"
    "  \"tokenViolations\":[\n"
    "    {\"selector\":\"<CSS selector>\",\"property\":\"color|background-color|padding|etc.\","
    "\"rawValue\":\"<offending raw value>\",\"suggestedToken\":\"<closest token, e.g. color.danger>\"}\n"
    "  ]\n"
    "}\n"
    "\n"
    "If no issues / violations, return empty arrays. No prose around the JSON.\n"
    "\n"
    "HTML:\n");

// How much of an unusable answer the failure line quotes.
constexpr qsizetype quotedAnswerLimit = 200;

// Reads every key as a string, in the order of keys. A non-object element, or any missing or
// non-string field, rejects the element, and with it the whole answer.
std::optional<QStringList> strings(const QJsonValue &value, const QStringList &keys)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QStringList texts;
    for (const QString &key : keys) {
        const QJsonValue field = object.value(key);
        if (!field.isString())
            return std::nullopt;
        texts << field.toString();
    }
    return texts;
}

// The issues array is required, because a missing key gives an undefined value, which is not an
// array. Unknown severity or category text falls back to info or other rather than failing. Each
// finding gets a fresh UUID, so two audits of the same markup never give equal non-empty lists.
std::optional<QList<CriticIssue>> designFindings(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    static const QStringList keys{"selector", "severity", "category", "message", "suggestion"};
    QList<CriticIssue> findings;
    for (const QJsonValue &element : value.toArray()) {
        const auto f = strings(element, keys);
        if (!f)
            return std::nullopt;
        findings << CriticIssue(QUuid::createUuid(), f->at(0),
                                CriticIssue::severityFromRaw(f->at(1)).value_or(CriticIssue::Severity::info),
                                CriticIssue::categoryFromRaw(f->at(2)).value_or(CriticIssue::Category::other),
                                f->at(3), f->at(4));
    }
    return findings;
}

// Unlike issues, this array may be missing or null, which gives no findings. For example, property
// "color", rawValue "#abc" and suggestedToken "color.danger" give the message "Token violation:
// color = #abc" and the suggestion "Use color.danger instead", as a warning of Category::other.
std::optional<QList<CriticIssue>> tokenViolations(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return QList<CriticIssue>();
    if (!value.isArray())
        return std::nullopt;
    static const QStringList keys{"selector", "property", "rawValue", "suggestedToken"};
    QList<CriticIssue> findings;
    for (const QJsonValue &element : value.toArray()) {
        const auto v = strings(element, keys);
        if (!v)
            return std::nullopt;
        findings << CriticIssue(QUuid::createUuid(), v->at(0), CriticIssue::Severity::warning,
                                CriticIssue::Category::other,
                                QStringLiteral("Token violation: ") + v->at(1) + QStringLiteral(" = ") + v->at(2),
                                QStringLiteral("Use ") + v->at(3) + QStringLiteral(" instead"));
    }
    return findings;
}

} // namespace

DesignCritic::DesignCritic(QObject *parent)
    : QObject(parent)
    , m_requestTimeout(LocalDesignModel::reviewerTimeout)
{
}

DesignCritic::~DesignCritic()
{
    // Cancelling the lifetime token makes any suspended audit return without publishing when it
    // resumes. Cancelling the change token also ends a pending settle delay and the model request
    // that carries it.
    m_lifetime.cancel();
    m_change.cancel();
}

void DesignCritic::attach(ClusterClient *cluster, OllamaCatalogService *ollamaCatalog, BundledLLMService *bundledLLM)
{
    m_cluster = cluster;
    m_bundledLLM = bundledLLM;
    // The cluster and the bundled model are simply replaced. The catalog is rewired only when it
    // changes, which drops every connection from the old catalog to this object. The missing-model
    // line is then announced again, because it depends on the catalog.
    if (m_ollamaCatalog != ollamaCatalog) {
        if (m_ollamaCatalog)
            m_ollamaCatalog->disconnect(this);
        m_ollamaCatalog = ollamaCatalog;
        // The catalog publishes the time of a refresh last, with its listing in place.
        if (ollamaCatalog)
            connect(ollamaCatalog, &OllamaCatalogService::lastRefreshAtChanged, this,
                    &DesignCritic::missingModelLineChanged);
        emit missingModelLineChanged();
    }
}

ClusterClient *DesignCritic::cluster() const
{
    return m_cluster;
}

OllamaCatalogService *DesignCritic::ollamaCatalog() const
{
    return m_ollamaCatalog;
}

BundledLLMService *DesignCritic::bundledLLM() const
{
    return m_bundledLLM;
}

void DesignCritic::onDesignChanged(const QString &html)
{
    const QString trimmed = html.trimmed();
    // Markup is compared after trimming, so sending the design that was already audited, or one
    // that differs only in surrounding whitespace, starts nothing.
    if (trimmed == m_lastAnalyzedHTML)
        return;
    m_pendingHTML = trimmed;
    m_lastFailedHTML.clear();
    // The old change's token also carries its audit's request, so a running
    // audit of an outdated design stops waiting for the model.
    m_change.cancel();
    // Each change gets its own token, so a delay still sleeping on the old token ends unsettled.
    m_change = CancelToken();
    auto task = settleThenAudit(QPointer(this), m_settleDelay, m_change, m_lifetime);
    Q_UNUSED(task) // runs on by itself
}

void DesignCritic::clear()
{
    // Drops the results and the error but leaves the pending markup and any running audit alone.
    // With no last analysed markup, the badge shows "waiting…" again unless an audit is running.
    setIssues({});
    setLastAnalyzedHTML({});
    setLastError(std::nullopt);
}

QVariantList DesignCritic::issueRows() const
{
    QVariantList rows;
    for (const CriticIssue &issue : m_issues)
        rows << CriticPresentation::row(issue);
    return rows;
}

CriticBadgeState DesignCritic::badge() const
{
    // The failure text is passed only while an error is set, and it then includes its cause.
    return CriticBadgeState::of(m_issues, m_lastAnalyzedHTML, m_isAnalyzing,
                                m_lastError ? std::optional<QString>(failureReason()) : std::nullopt);
}

QString DesignCritic::missingModelLine() const
{
    // Empty until the catalog has finished a refresh, so no model is reported missing before the
    // listing is known.
    if (!m_ollamaCatalog || !m_ollamaCatalog->lastRefreshAt())
        return {};
    return LocalChatModel::missingLine(m_ollamaCatalog->thisMachineChatModel().missing);
}

QString DesignCritic::failureReason() const
{
    if (!m_lastError)
        return {};
    // For example, the error "X" with the cause "timeout" reads "X (timeout)".
    return m_failureCause ? *m_lastError + QStringLiteral(" (") + *m_failureCause + u')' : *m_lastError;
}

QString DesignCritic::serverFailedText(int status)
{
    return QStringLiteral("The Reviewer's model server failed (HTTP %1) — try again, or check the local model in Setup.")
        .arg(status);
}

QString DesignCritic::reviewerPrompt(const QString &tokenManifest, const QString &html)
{
    // The markup goes last and is the only part that is cut, to promptHTMLLimit by
    // Graphemes::left, so the instructions and the manifest reach the model whole.
    return promptOpening + tokenManifest + promptClosing + Graphemes::left(html, promptHTMLLimit);
}

std::optional<QList<CriticIssue>> DesignCritic::parseIssues(const QString &answer)
{
    // Takes the span from the first '{' to the last '}', so prose around the JSON is tolerated;
    // e.g. "Here: {"issues":[]} Done." parses to no findings. An answer with no braces, such as
    // the empty text of a failed call with no fallback, gives nothing.
    const qsizetype open = answer.indexOf(QLatin1Char('{'));
    const qsizetype close = answer.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.mid(open, close - open + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject wrapper = document.object();
    // Design findings come first and token violations follow them in the result.
    auto findings = designFindings(wrapper.value(QStringLiteral("issues")));
    const auto violations = tokenViolations(wrapper.value(QStringLiteral("tokenViolations")));
    if (!findings || !violations)
        return std::nullopt;
    *findings << *violations;
    return findings;
}

QCoro::Task<> DesignCritic::settleThenAudit(QPointer<DesignCritic> self, std::chrono::milliseconds delay,
                                            CancelToken change, CancelToken lifetime)
{
    // cancellableSleep reports whether the delay ran out; a newer change cancels the token and
    // ends this task here.
    const bool settled = co_await cancellableSleep(delay, change);
    // The object pointer is checked here because runCritic dereferences it straight away.
    if (!settled || change.isCancelled() || lifetime.isCancelled() || !self)
        co_return;
    co_await runCritic(self, change, lifetime);
}

QCoro::Task<> DesignCritic::runCritic(QPointer<DesignCritic> self, CancelToken change, CancelToken lifetime)
{
    // Nothing is audited until a non-empty design has arrived.
    if (!self->m_pendingHTML || self->m_pendingHTML->isEmpty())
        co_return;
    // A second audit never runs alongside the first. The flag makes the running audit start
    // another one when it finishes.
    if (self->m_isAnalyzing) {
        self->m_auditMissed = true;
        co_return;
    }
    self->setAnalyzing(true);
    // The markup is copied now because m_pendingHTML may move on while the model answers; the
    // results are filed under this copy.
    const QString auditedHTML = *self->m_pendingHTML;
    const QString prompt =
        reviewerPrompt(DesignSystemRegistry::shared().formatTokenManifestCompact(), auditedHTML);
    const ReviewerAnswer answer = co_await callReviewer(self, prompt, change);
    // The destructor may still be running: nothing is published any more.
    if (!self || lifetime.isCancelled())
        co_return;
    self->finishAudit(auditedHTML, answer);
    // Audits again only if an audit was missed and the pending design differs from the one last
    // analysed. The new audit uses the current change token, not the token this audit ran under.
    if (std::exchange(self->m_auditMissed, false) && self->m_pendingHTML != self->m_lastAnalyzedHTML
        && !lifetime.isCancelled()) {
        auto next = runCritic(self, self->m_change, lifetime);
        Q_UNUSED(next) // runs on by itself
    }
}

QCoro::Task<DesignCritic::ReviewerAnswer> DesignCritic::callReviewer(QPointer<DesignCritic> self, QString prompt,
                                                                     CancelToken change)
{
    // The partners and the fallback are copied before the first suspension, so the calls use the
    // services that were attached when the audit began.
    const LocalDesignModel::Partners partners{self->m_cluster, self->m_ollamaCatalog};
    QPointer<BundledLLMService> fallback = self->m_bundledLLM;
    const LocalDesignModel::Outcome outcome =
        co_await LocalDesignModel::call(partners, prompt, self->m_requestTimeout, change);
    if (const auto *reply = std::get_if<LocalDesignModel::Reply>(&outcome))
        co_return ReviewerAnswer{reply->text, std::nullopt};
    const auto *none = std::get_if<LocalDesignModel::NoLocalModel>(&outcome);
    // The failure text is the call error's description, or the no-local-model line, or "no local
    // model" when that line is empty.
    const QString failure = !none ? std::get<ModelCallError>(outcome).description
                            : none->line.isEmpty() ? QStringLiteral("no local model")
                                                   : none->line;
    std::optional<int> status;
    // A status is kept only for errors that carry an HTTP status, and it selects the
    // server-failure text in finishAudit.
    if (const auto *error = std::get_if<ModelCallError>(&outcome); error && ModelCallError::isHttpStatus(*error))
        status = error->code;
    // Without a fallback the answer text is empty, which parseIssues rejects, so finishAudit
    // records a failure.
    if (!fallback)
        co_return ReviewerAnswer{QString(), failure, status};
    // The fallback's answer keeps the primary failure and status, which matter only if this text
    // does not parse either.
    const QString text = co_await fallback->respond(prompt);
    co_return ReviewerAnswer{text, failure, status};
}

void DesignCritic::finishAudit(const QString &auditedHTML, const ReviewerAnswer &answer)
{
    // A usable answer replaces the findings and clears any earlier error, even when it came from
    // the fallback after a failure.
    if (std::optional<QList<CriticIssue>> findings = parseIssues(answer.text)) {
        setIssues(std::move(*findings));
        setLastAnalyzedHTML(auditedHTML);
        m_lastFailedHTML.clear();
        setLastError(std::nullopt);
    } else {
        // The earlier issues and the last analysed markup stay in place, and the badge shows the
        // failure over them.
        m_lastFailedHTML = auditedHTML;
        // A server that answered with an error says so, and what to do; any
        // other failure keeps the one text, with the model's side of it.
        if (answer.serverStatus)
            setLastError(serverFailedText(*answer.serverStatus));
        else
            setLastError(malformedAnswerError, answer.failure);
        // The log quotes at most quotedAnswerLimit of an unusable answer, via
        // Graphemes::truncated.
        const QString cause = answer.failure ? *answer.failure
                                             : QStringLiteral("unusable answer: ")
                                                   + Graphemes::truncated(answer.text, quotedAnswerLimit);
        Diagnostics::log(QStringLiteral("DesignCritic"), QStringLiteral("audit failed: ") + cause);
    }
    // Runs on both paths, so a failed audit never leaves the badge spinning.
    setAnalyzing(false);
}

void DesignCritic::setIssues(QList<CriticIssue> issues)
{
    // Equality includes the random ids, so fresh non-empty results always signal, while an empty
    // list replacing an empty list does not.
    if (issues == m_issues)
        return;
    m_issues = std::move(issues);
    emit issuesChanged();
    emit badgeChanged();
}

void DesignCritic::setAnalyzing(bool analyzing)
{
    if (m_isAnalyzing == analyzing)
        return;
    m_isAnalyzing = analyzing;
    emit isAnalyzingChanged();
    emit badgeChanged();
}

void DesignCritic::setLastAnalyzedHTML(const QString &html)
{
    if (m_lastAnalyzedHTML == html)
        return;
    m_lastAnalyzedHTML = html;
    emit lastAnalyzedHTMLChanged();
    emit badgeChanged();
}

void DesignCritic::setLastError(std::optional<QString> error, std::optional<QString> cause)
{
    // A cause without an error is dropped, so clearing the error also clears the cause. The
    // signals fire only when either part changes.
    if (!error)
        cause.reset();
    if (m_lastError == error && m_failureCause == cause)
        return;
    m_lastError = std::move(error);
    m_failureCause = std::move(cause);
    emit lastErrorChanged();
    emit badgeChanged();
}
