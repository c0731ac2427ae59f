#pragma once

#include "support/FakeHttpServer.h"

#include "ImageStudio/ComfyTypes.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

// What the image studio's tests share: the fixtures of the fake ComfyUI and
// the prompt id its history fixtures are keyed by.
namespace ComfyTesting {

inline const QString fixturePromptID = QStringLiteral("5f1e0c6a-9d1b-4c36-8f52-3b8e7e0d2a11");

inline QByteArray fixture(const QString &relative)
{
    QFile file(QStringLiteral(DZ_FIXTURES_DIR "/") + relative);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(relative));
    return file.readAll();
}

inline QJsonObject fixtureObject(const QString &relative)
{
    return QJsonDocument::fromJson(fixture(relative)).object();
}

inline QByteArray comfyPng() { return fixture(QStringLiteral("images/red-fox.png")); }

// A PNG of side by side pixels, a smooth gradient that stays a few
// megabytes when compressed, as a big render does.
inline QByteArray largePng(int side)
{
    QImage picture(side, side, QImage::Format_RGB32);
    {
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, side, side);
        gradient.setColorAt(0, QColor(200, 80, 30));
        gradient.setColorAt(1, QColor(20, 60, 190));
        painter.fillRect(picture.rect(), gradient);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return buffer.data();
}

// A finished run's history with `count` pictures, "out-0.png" onwards.
inline QByteArray historyWithPictures(int count)
{
    QJsonArray images;
    for (int i = 0; i < count; ++i)
        images.append(QJsonObject{{"filename", QStringLiteral("out-%1.png").arg(i)}, {"subfolder", ""}, {"type", "output"}});
    const QJsonObject entry{{"outputs", QJsonObject{{"9", QJsonObject{{"images", images}}}}},
                            {"status", QJsonObject{{"completed", true}}}};
    return QJsonDocument(QJsonObject{{fixturePromptID, entry}}).toJson(QJsonDocument::Compact);
}

// A ComfyUI that knows three checkpoints, has two prompts queued, accepts a
// graph as prompt #3 and has its history with three pictures ready.
inline void scriptFinishedRun(FakeHttpServer &server)
{
    server.on("GET", QStringLiteral("/models/checkpoints"))
        .respond(200, fixture(QStringLiteral("wire/comfyui-checkpoints.json")));
    server.on("GET", QStringLiteral("/prompt")).respond(200, fixture(QStringLiteral("wire/comfyui-queue.json")));
    server.on("POST", QStringLiteral("/prompt"))
        .respond(200, fixture(QStringLiteral("wire/comfyui-prompt-queued.json")));
    server.on("GET", QStringLiteral("/history/") + fixturePromptID)
        .respond(200, fixture(QStringLiteral("wire/comfyui-history.json")));
    server.on("GET", QStringLiteral("/view")).respond(200, comfyPng(), "image/png");
}

} // namespace ComfyTesting

// Readable failures for the state comparisons.
inline char *toString(const ComfyConnectionState &state)
{
    return qstrdup(QStringLiteral("%1(%2)").arg(int(state.kind())).arg(state.message()).toUtf8().constData());
}
