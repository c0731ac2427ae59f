#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>

// The wire-format fixtures and the address nothing listens on.
inline const QString wire = QStringLiteral(DZ_FIXTURES_DIR "/wire/");
inline const QString closedPort = QStringLiteral("http://127.0.0.1:9");

// The object a JSON text spells. A fixture that is no object would let a
// test compare against nothing, so it ends the run.
inline QJsonObject parsed(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("not a JSON object: %s", bytes.constData());
    return document.object();
}

inline QJsonObject object(const QByteArray &json)
{
    return parsed(json);
}
