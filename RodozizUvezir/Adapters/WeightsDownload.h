#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include "Platform/Async.h"

#include <QCoro/QCoroTask>

#include <chrono>

// Fetches a published adapter's weights straight into a private file of a
// folder, never holding more than a read buffer in memory: a body past its
// announced size is cut off there, and a server that falls silent for the
// inactivity time ends the transfer.
namespace WeightsDownload {

struct Result
{
    enum class Kind {
        // Status 200 and the whole body on disk (its digest not yet checked).
        complete,
        // The server answered with another status.
        httpStatus,
        tooLarge,
        failed,
    };
    Kind kind = Kind::failed;
    int status = 0;
    // The file written; empty unless complete. Nothing is left otherwise.
    QString path;
    QString errorText;
};

// The manager is one of Net::makeManager's, which follows no redirect. A
// cancelled token ends the transfer as a failure.
QCoro::Task<Result> fetch(QNetworkAccessManager &manager, QUrl url, QString folder, qint64 maxBytes,
                          std::chrono::milliseconds inactivity, CancelToken cancel = {});

} // namespace WeightsDownload
