/*
 * Gives MobileAppServerService tests a running server and a way to talk to it in raw bytes.
 * Constructing a Rig starts the server, so it must exist before exchange is called with its port.
 * The token callbacks share one string, and token() reads the token back out of the pairing link.
 * The small parsing helpers split an answer into its status line, headers, body and Content-Type.
 */
#pragma once

#include "support/PatientWaits.h"
#include "support/TempHome.h"

#include "Fleet/MobileAppServerService.h"
#include "Platform/Endpoints.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The phone server on a free loopback port over a fixture web-app folder and
// an in-memory token store, and a raw client that sends bytes and reads all
// the server answers until it closes.
namespace PhoneServerRig {

// Listening on port 0 lets the system pick a port. The probe closes on return, and its number is
// handed to the server.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// index.html, app.js, sub/x.css, ICON.SVG, a.png, manifest.webmanifest
inline void writeWebApp(const QString &folder)
{
    // The set has a nested folder, an uppercase name and several file types.
    const QList<QPair<QString, QByteArray>> files{
        {"index.html", "<!doctype html><title>phone</title>"},
        {"app.js", "console.log('app')"},
        {"sub/x.css", "body{}"},
        {"ICON.SVG", "<svg/>"},
        {"a.png", "PNG"},
        {"manifest.webmanifest", R"({"start_url":"./"})"},
    };
    for (const auto &[name, bytes] : files) {
        // Creates the parent folder, such as sub for sub/x.css. For a top-level name it is the
        // folder itself.
        QDir(folder).mkpath(QFileInfo(folder + "/" + name).path());
        QFile file(folder + "/" + name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
}

struct Rig
{
    QTemporaryDir appDir;
    quint16 port = freePort();
    // Both default lambdas copy this shared_ptr, so they read and write one string that lives as
    // long as either of them.
    std::shared_ptr<QString> keptToken = std::make_shared<QString>();
    std::unique_ptr<MobileAppServerService> server;

    explicit Rig(MobileAppServerService::Options options = {})
    {
        writeWebApp(appDir.path());
        TempHome::overrideEndpoint(Endpoints::phoneWebAppPort, QString::number(port));
        // Only fields left empty are filled. A caller that gives readToken also keeps its own
        // writeToken.
        if (options.appFolder.isEmpty())
            options.appFolder = appDir.path();
        if (!options.readToken) {
            // An empty string stands for no stored token and gives nullopt.
            options.readToken = [kept = keptToken]() -> std::optional<QString> {
                return kept->isEmpty() ? std::nullopt : std::optional<QString>(*kept);
            };
            // The comma operator stores the token and then reports success.
            options.writeToken = [kept = keptToken](const QString &token) { return *kept = token, true; };
        }
        server = std::make_unique<MobileAppServerService>(std::move(options));
        server->start();
    }

    QByteArray token() const
    {
        const QString link = server->pairingLink();
        return link.section('/', 3, 3).toLatin1();
    }
    // Host header value for requests to this Rig.
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(port); }
};

// Sends `chunks` one after another (waiting `gapMs` between them), then reads
// until the server closes. Empty when no connection could be made.
inline QByteArray exchange(quint16 port, const QList<QByteArray> &chunks, int gapMs = 0)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Returns an empty answer if no connection is made within patientWaitMs.
    if (!socket.waitForConnected(patientWaitMs))
        return {};
    for (const QByteArray &chunk : chunks) {
        socket.write(chunk);
        // Flushing sends each chunk now, so gapMs really separates the chunks.
        socket.flush();
        if (gapMs > 0)
            QTest::qWait(gapMs);
    }
    QByteArray answer;
    (void)QTest::qWaitFor([&] {
        // Each poll collects what has arrived, until the server closes or patientWaitMs runs out.
        // The wait's result is ignored, and a partial answer is still returned.
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, patientWaitMs);
    // Picks up bytes that arrived with the close.
    answer += socket.readAll();
    return answer;
}

inline QByteArray exchange(quint16 port, const QByteArray &request) { return exchange(port, QList<QByteArray>{request}); }

inline QByteArray statusLine(const QByteArray &answer) { return answer.left(answer.indexOf("\r\n")); }
inline QByteArray headerBlock(const QByteArray &answer) { return answer.left(answer.indexOf("\r\n\r\n")); }
inline QByteArray body(const QByteArray &answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    // The +4 skips the CRLF CRLF. An answer with no header end has no body.
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}
inline QByteArray contentType(const QByteArray &answer)
{
    // Lines split on '\n' keep their '\r', which trimmed() removes. mid(14) skips "Content-Type:
    // ", and the header name must match in this exact case.
    for (const QByteArray &line : headerBlock(answer).split('\n')) {
        if (line.startsWith("Content-Type: "))
            return line.mid(14).trimmed();
    }
    return {};
}

} // namespace PhoneServerRig
