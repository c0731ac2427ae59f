#pragma once

#include "Core/NotificationNames.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The six menu commands of the first menu, right after "About". A command does
// no work of its own: it posts its notification (no user info) and the views
// that own the affected state act on it. "Open Local Brain" posts the shared
// NotificationNames::dazerorOpenOBrain, which the agent rail posts too.
class VoiceModeCommands : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList commands READ commandsForQml CONSTANT)
    Q_PROPERTY(QVariantMap names READ namesForQml CONSTANT)
public:
    static inline const QString dazerorVoiceModeToggle = QStringLiteral("dazeror.voiceModeToggle");
    static inline const QString dazerorVoiceModeInterrupt = QStringLiteral("dazeror.voiceModeInterrupt");
    static inline const QString &dazerorOpenLineage = NotificationNames::dazerorOpenLineage;
    static inline const QString dazerorOpenKnowledgeBrain = QStringLiteral("dazeror.openKnowledgeBrain");
    static inline const QString dazerorOpenMoshiVoice = QStringLiteral("dazeror.openMoshiVoice");

    struct Command
    {
        QString title;
        QString shortcut; // portable text, Ctrl standing for Command
        QString notification;
    };

    static VoiceModeCommands &shared();
    // In menu order.
    static const QList<Command> &all();

    // Posts the command's notification on the main thread.
    Q_INVOKABLE void trigger(const QString &notification);

private:
    explicit VoiceModeCommands(QObject *parent = nullptr);
    QVariantList commandsForQml() const;
    QVariantMap namesForQml() const;
};
