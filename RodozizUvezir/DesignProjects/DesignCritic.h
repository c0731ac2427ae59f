#pragma once

#include "DesignProjects/CriticIssue.h"
#include "DesignProjects/CriticPresentation.h"
#include "Platform/Async.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class BundledLLMService;
class ClusterClient;
class OllamaCatalogService;

// The Reviewer: audits the design shown in the studio once it has been still
// for a moment, on this machine's chat model (LocalDesignModel), and
// publishes its findings. The main window and the revision loop both hand it
// designs; a new design cancels the wait, and the request, of the one before.
// One per process, made by the application object; main thread only.
class DesignCritic : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAnalyzing READ isAnalyzing NOTIFY isAnalyzingChanged)
    // Trimmed; empty until the first successful audit.
    Q_PROPERTY(QString lastAnalyzedHTML READ lastAnalyzedHTML NOTIFY lastAnalyzedHTMLChanged)
    // Null after a successful audit.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    // Why the last audit failed as the user reads it: the error and, when the
    // model itself did not answer, why; empty after a successful audit.
    Q_PROPERTY(QString failureReason READ failureReason NOTIFY lastErrorChanged)
    Q_PROPERTY(int issueCount READ issueCount NOTIFY issuesChanged)
    // The findings as the drawer lists them (see CriticPresentation::row).
    Q_PROPERTY(QVariantList issueRows READ issueRows NOTIFY issuesChanged)
    Q_PROPERTY(CriticBadgeState badge READ badge NOTIFY badgeChanged)
    // Why no audit can reach a chat model of this machine, naming the way
    // on; empty while one can, and before the catalog's first listing.
    Q_PROPERTY(QString missingModelLine READ missingModelLine NOTIFY missingModelLineChanged)
public:
    static constexpr std::chrono::milliseconds defaultSettleDelay{2000};
    static constexpr qsizetype promptHTMLLimit = 8000;
    static inline const QString malformedAnswerError = QStringLiteral("Reviewer returned malformed JSON");

    explicit DesignCritic(QObject *parent = nullptr);
    // Ends the wait and the request of the last change; nothing is published afterwards.
    ~DesignCritic() override;

    // Held weakly; any may go away later.
    void attach(ClusterClient *cluster, OllamaCatalogService *ollamaCatalog, BundledLLMService *bundledLLM);

    ClusterClient *cluster() const;
    OllamaCatalogService *ollamaCatalog() const;
    BundledLLMService *bundledLLM() const;

    // Keeps a changed design and audits it after a short quiet spell; the same
    // design again (trimmed) is ignored. Virtual for the views' test stand-ins.
    virtual void onDesignChanged(const QString &html);
    Q_INVOKABLE void clear();

    const QList<CriticIssue> &issues() const { return m_issues; }
    bool isAnalyzing() const { return m_isAnalyzing; }
    const QString &lastAnalyzedHTML() const { return m_lastAnalyzedHTML; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    // The design (trimmed) whose audit failed last; cleared when it, or any
    // design, is handed in again, and by a successful audit.
    const QString &lastFailedHTML() const { return m_lastFailedHTML; }
    // What the user reads when the model server answered with an error status.
    static QString serverFailedText(int status);
    QString failureReason() const;
    int issueCount() const { return int(m_issues.size()); }
    QVariantList issueRows() const;
    CriticBadgeState badge() const;
    QString missingModelLine() const;

    // The quiet spell before an audit, and the bound of its model request.
    std::chrono::milliseconds settleDelay() const { return m_settleDelay; }
    void setSettleDelay(std::chrono::milliseconds delay) { m_settleDelay = delay; }
    std::chrono::milliseconds requestTimeout() const { return m_requestTimeout; }
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

    // The Reviewer's instructions, the token list, the answer's shape, and
    // the design cut to its first characters as the user counts them.
    static QString reviewerPrompt(const QString &tokenManifest, const QString &html);
    // The findings of an answer, design findings first and then token
    // violations; nothing when the answer holds no usable object.
    static std::optional<QList<CriticIssue>> parseIssues(const QString &answer);

signals:
    void issuesChanged();
    void isAnalyzingChanged();
    void lastAnalyzedHTMLChanged();
    void lastErrorChanged();
    void badgeChanged();
    void missingModelLineChanged();

private:
    struct ReviewerAnswer
    {
        QString text;
        // Why the model itself did not answer; absent when it did.
        std::optional<QString> failure;
        // The model server's error status, when that was why.
        std::optional<int> serverStatus;
    };

    static QCoro::Task<> settleThenAudit(QPointer<DesignCritic> self, std::chrono::milliseconds delay,
                                         CancelToken change, CancelToken lifetime);
    static QCoro::Task<> runCritic(QPointer<DesignCritic> self, CancelToken change, CancelToken lifetime);
    static QCoro::Task<ReviewerAnswer> callReviewer(QPointer<DesignCritic> self, QString prompt,
                                                    CancelToken change);
    void finishAudit(const QString &auditedHTML, const ReviewerAnswer &answer);
    void setIssues(QList<CriticIssue> issues);
    void setAnalyzing(bool analyzing);
    void setLastAnalyzedHTML(const QString &html);
    void setLastError(std::optional<QString> error, std::optional<QString> cause = std::nullopt);
    QVariant lastErrorValue() const { return m_lastError ? QVariant(*m_lastError) : QVariant(); }

    QList<CriticIssue> m_issues;
    bool m_isAnalyzing = false;
    QString m_lastAnalyzedHTML;
    std::optional<QString> m_lastError;
    std::optional<QString> m_failureCause;
    QString m_lastFailedHTML;
    // A quiet spell ended while an audit ran: the design it left waiting is
    // audited as soon as that audit is done.
    bool m_auditMissed = false;
    std::optional<QString> m_pendingHTML;
    std::chrono::milliseconds m_settleDelay = defaultSettleDelay;
    std::chrono::milliseconds m_requestTimeout;
    CancelToken m_change;
    CancelToken m_lifetime;
    QPointer<ClusterClient> m_cluster;
    QPointer<OllamaCatalogService> m_ollamaCatalog;
    QPointer<BundledLLMService> m_bundledLLM;
};
