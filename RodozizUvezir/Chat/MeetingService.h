#pragma once

#include <QObject>
#include <QString>

// Lets several agents talk a topic through. For now it holds the scrub that
// every text fetched from the web passes before it enters a prompt.
class MeetingService : public QObject
{
    Q_OBJECT
public:
    explicit MeetingService(QObject *parent = nullptr);

    // Replaces the phrases by which a page could take over the model's
    // instructions with "[redacted]", then bounds the text to 4000
    // user-perceived characters followed by "…". Pure; never fails.
    static QString sanitizeForPromptInjection(const QString &text);
};
