#pragma once

#include "Platform/TransportError.h"

#include "DazerorRuntime/Expected.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// Live web research for agents and meetings: one results page of the search
// endpoint cut into results, and a short prompt block of them.
class WebSearchService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastQuery READ lastQueryText NOTIFY lastQueryChanged)
    Q_PROPERTY(bool hasLastQuery READ hasLastQuery NOTIFY lastQueryChanged)
    Q_PROPERTY(QVariantList lastResults READ lastResultsForQml NOTIFY lastResultsChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
public:
    struct Result
    {
        QString title;
        QString url;
        QString snippet;
        friend bool operator==(const Result &, const Result &) = default;
    };

    static inline const QString errorDomain = QStringLiteral("WebSearch");
    static constexpr int badURLCode = 1;
    static constexpr int nonUTF8Code = 2;
    // Transport failures keep the codes the studio's other clients report them with.
    static inline const QString networkDomain = TransportError::domain;
    static constexpr int timedOutCode = TransportError::timedOutCode;
    static constexpr int cancelledCode = TransportError::cancelledCode;
    static constexpr int transportFailedCode = TransportError::failedCode;

    static constexpr std::chrono::milliseconds defaultTimeout{12'000};
    // A results page is a few hundred KiB; a bigger body fails the search unread.
    static constexpr qint64 maxPageBytes = 2 * 1024 * 1024;
    // The search page answers browsers; this is the browser it is told it talks to.
    static inline const QByteArray userAgent =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/17.4 Safari/605.1.15";

    // Over the shared manager when none is given.
    explicit WebSearchService(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);

    // At most `limit` results in the page's order, or the failure. While
    // Local only is on nothing is sent and the failure is the refusal
    // (domain LocalOnly). A page above maxPageBytes fails.
    virtual QCoro::Task<Dazeror::Expected<QList<Result>>> search(QString query, int limit);

    std::optional<QString> lastQuery() const { return m_lastQuery; }
    QList<Result> lastResults() const { return m_lastResults; }
    std::optional<QString> lastError() const { return m_lastError; }
    bool isSearching() const { return m_isSearching; }

    // Tests shorten the request's deadline.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // In one pass, in time proportional to the page's length whatever its
    // markup; pure and safe on any thread. search() runs it on a worker.
    static QList<Result> parseDuckDuckGoHTML(const QString &page, int limit);

    // The prompt block of the results within `maxChars` user-perceived
    // characters; "" for none. An installed function answers in its place.
    static QString contextBlock(const QList<Result> &results, qsizetype maxChars);
    using ContextBlockFunction = std::function<QString(const QList<Result> &results, qsizetype maxChars)>;
    // An empty function restores the service's own block.
    static void setContextBlockFunction(ContextBlockFunction function);

signals:
    void lastQueryChanged();
    void lastResultsChanged();
    void lastErrorChanged();
    void isSearchingChanged();

private:
    static QString unwrapRedirect(const QString &link);
    static QString renderedBlock(const QList<Result> &results, qsizetype maxChars);

    QString lastQueryText() const { return m_lastQuery.value_or(QString()); }
    bool hasLastQuery() const { return m_lastQuery.has_value(); }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    QVariantList lastResultsForQml() const;
    void beginSearch(const QString &query);
    void endSearch();

    QPointer<QNetworkAccessManager> m_network;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    std::optional<QString> m_lastQuery;
    QList<Result> m_lastResults;
    std::optional<QString> m_lastError;
    // Searches are not serialised: whichever ends first lowers the flag.
    bool m_isSearching = false;
};

size_t qHash(const WebSearchService::Result &result, size_t seed = 0);
