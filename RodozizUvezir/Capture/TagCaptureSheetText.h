#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// What the tag capture sheet shows, worked out from its inputs alone.
class TagCaptureSheetText : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // "<n> turn(s) captured so far".
    Q_INVOKABLE static QString countLine(int capturedCount);
    // The file's path with the home folder written "~"; empty without a file.
    Q_INVOKABLE static QString displayPath(const QVariant &lastCaptureURL);
    static QString displayPath(const QVariant &lastCaptureURL, const QString &home);
    Q_INVOKABLE static QString mainButtonLabel(const QStringList &currentTags);
    // The main button applies only a draft that is not blank.
    Q_INVOKABLE static bool mayApply(const QString &draft);
};
