#pragma once

#include "ComfyTypes.h"

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// Talks to one ComfyUI server: its checkpoint list, queue, prompt submission,
// history, interrupt and image view. Every operation answers with a value or
// an error value and never throws; the client keeps no state between calls.
// Copies share the network manager, which lives as long as the last copy.
class ComfyUIClient
{
public:
    // Silence longer than this ends a request.
    static constexpr std::chrono::milliseconds idleLimit{10'000};
    // No request may take longer than this as a whole.
    static constexpr std::chrono::milliseconds requestDeadline{30'000};

    struct Submission
    {
        QString promptID;
        std::optional<int> number;
    };

    explicit ComfyUIClient(QUrl baseURL);

    QUrl baseURL() const { return m_baseURL; }
    // The base with `path` added as further path components, one slash between.
    QUrl endpoint(const QString &path) const;

    QCoro::Task<ComfyResult<QStringList>> checkpointModels() const;
    QCoro::Task<ComfyResult<QString>> queueStatusText() const;
    QCoro::Task<ComfyResult<Submission>> submit(QJsonObject workflow, QString clientID) const;
    // None while the prompt has no history yet.
    QCoro::Task<ComfyResult<std::optional<QJsonObject>>> history(QString promptID) const;
    QCoro::Task<ComfyResult<ComfyDone>> interrupt() const;
    // Fetches each listed picture in turn; a picture that cannot be fetched or
    // decoded leaves its result without an image.
    QCoro::Task<QList<ComfyImageResult>> outputImages(QJsonObject history) const;
    // One picture from its "view" address, decoded away from the calling
    // thread and scaled to a card's size; nothing when it cannot be had.
    QCoro::Task<std::optional<QImage>> cardPicture(QUrl url) const;

    // The longer side of a picture as a card shows it; the full picture
    // stays on the server.
    static constexpr int cardPictureSide = 640;
    // The picture in `bytes` fitted within cardPictureSide (never enlarged);
    // nothing when it does not decode. Pure, for a worker thread.
    static std::optional<QImage> decodeCardPicture(const QByteArray &bytes);

    // The one-line text form of a JSON value: a text as it is, anything else
    // as compact JSON.
    static QString textForm(const QJsonValue &value);
    // The standard reason phrase of an HTTP status; empty for an unknown one.
    static QString reasonPhrase(int status);

private:
    QCoro::Task<ComfyResult<QByteArray>> send(QNetworkRequest request, QByteArray method,
                                              QByteArray body = {}) const;
    QCoro::Task<ComfyResult<QJsonObject>> getObject(QString path) const;

    QUrl m_baseURL;
    std::shared_ptr<QNetworkAccessManager> m_manager;
};
