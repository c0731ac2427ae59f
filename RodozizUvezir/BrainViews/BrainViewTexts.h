#pragma once

#include <QObject>
#include <QString>

// The brain views' own texts, for QML: the strip's status line and chip, and
// the document card's page.
class BrainViewTexts : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // `state` is "idle", "thinking" or "speaking".
    Q_INVOKABLE static QString statusLine(const QString &state, bool hasDocument, const QString &brainName);
    Q_INVOKABLE static QString stateLabel(const QString &state);
    Q_INVOKABLE static QString documentPage(const QString &html);
    // Seconds since 1 January 2001 UTC, the bars' clock.
    Q_INVOKABLE static double now();
};
