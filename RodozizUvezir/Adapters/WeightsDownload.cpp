#include "WeightsDownload.h"

#include <QDir>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace WeightsDownload {

namespace {

// How far Qt's network thread may read ahead of the file.
constexpr qint64 readAheadBytes = 1024 * 1024;

} // namespace

QCoro::Task<Result> fetch(QNetworkAccessManager &manager, QUrl url, QString folder, qint64 maxBytes,
                          std::chrono::milliseconds inactivity, CancelToken cancel)
{
    Result result;
    // Made 600 and exclusively by QTemporaryFile; removed by us on every
    // failure, and kept when complete.
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".weights-XXXXXX.part")));
    file.setAutoRemove(false);
    if (!file.open()) {
        result.errorText = file.errorString();
        co_return result;
    }
    const auto discard = [&file, &result](Result::Kind kind) {
        file.close();
        file.remove();
        result.kind = kind;
        return result;
    };

    QNetworkRequest request(url);
    request.setTransferTimeout(int(inactivity.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Deleted once control is back in the event loop: this coroutine resumes
    // inside the reply's own `finished`.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        manager.get(request), [](QNetworkReply *finished) { finished->deleteLater(); });
    reply->setReadBufferSize(readAheadBytes);

    bool tooLarge = false;
    QString writeError;
    qint64 written = 0;
    // The handlers hang on `receiver`, which dies with this frame, and each
    // ends with the abort, which finishes the reply.
    QObject receiver;
    const auto httpStatus = [&reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    const auto drain = [&] {
        if (tooLarge || !writeError.isEmpty())
            return;
        const QByteArray piece = reply->readAll();
        // Only the body of a 200 is the file; any other answer is only looked at for its status.
        if (httpStatus() != 200)
            return;
        if (written + piece.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (file.write(piece) != piece.size()) {
            writeError = file.errorString();
            reply->abort();
            return;
        }
        written += piece.size();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &receiver, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (httpStatus() == 200 && length.isValid() && length.toLongLong() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &receiver, drain);
    cancel.onCancel(&receiver, [&reply] { reply->abort(); });
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    if (!tooLarge && writeError.isEmpty() && reply->isOpen())
        drain();

    result.status = httpStatus();
    if (tooLarge)
        co_return discard(Result::Kind::tooLarge);
    if (!writeError.isEmpty()) {
        result.errorText = writeError;
        co_return discard(Result::Kind::failed);
    }
    if (result.status != 0 && result.status != 200)
        co_return discard(Result::Kind::httpStatus);
    if (reply->error() != QNetworkReply::NoError || result.status == 0) {
        // Qt reports its own inactivity time-out as "Operation canceled".
        result.errorText = reply->error() == QNetworkReply::OperationCanceledError
                               ? QStringLiteral("timed out waiting for data")
                               : reply->errorString();
        co_return discard(Result::Kind::failed);
    }
    if (!file.flush()) {
        result.errorText = file.errorString();
        co_return discard(Result::Kind::failed);
    }
    file.close();
    result.kind = Result::Kind::complete;
    result.path = file.fileName();
    co_return result;
}

} // namespace WeightsDownload
