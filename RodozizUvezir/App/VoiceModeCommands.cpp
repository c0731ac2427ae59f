/*
 * Holds the fixed menu commands and exposes them to QML. A command is fired by posting its
 * notification name through the shared notification center. The QML properties are built from the
 * same list and name constants that C++ uses, so both sides agree on the strings.
 */
#include "VoiceModeCommands.h"

#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"

VoiceModeCommands::VoiceModeCommands(QObject *parent)
    : QObject(parent)
{
}

VoiceModeCommands &VoiceModeCommands::shared()
{
    // Built on first call; the constructor is private, so this is the only instance.
    static VoiceModeCommands commands;
    return commands;
}

const QList<VoiceModeCommands::Command> &VoiceModeCommands::all()
{
    static const QList<Command> commands = {
        {QStringLiteral("Toggle Voice Mode"), QStringLiteral("Ctrl+Shift+V"), dazerorVoiceModeToggle},
        {QStringLiteral("Interrupt Voice Mode"), QStringLiteral("Esc"), dazerorVoiceModeInterrupt},
        {QStringLiteral("Open Local Brain"), QStringLiteral("Ctrl+Shift+O"), NotificationNames::dazerorOpenOBrain},
        {QStringLiteral("Open Lineage"), QStringLiteral("Ctrl+Shift+L"), dazerorOpenLineage},
        {QStringLiteral("Open Knowledge Brain"), QStringLiteral("Ctrl+Shift+K"), dazerorOpenKnowledgeBrain},
        {QStringLiteral("Open Voice (Full-Duplex)"), QStringLiteral("Ctrl+Shift+M"), dazerorOpenMoshiVoice},
    };
    return commands;
}

void VoiceModeCommands::trigger(const QString &notification)
{
    // Any name is posted as given; it is not checked against the command list.
    NotificationCenter::shared().post(notification);
}

QVariantList VoiceModeCommands::commandsForQml() const
{
    QVariantList list;
    // Each command becomes a map with the keys title, shortcut and notification, in the list's
    // order.
    for (const Command &command : all())
        list << QVariantMap{{QStringLiteral("title"), command.title},
                            {QStringLiteral("shortcut"), command.shortcut},
                            {QStringLiteral("notification"), command.notification}};
    return list;
}

QVariantMap VoiceModeCommands::namesForQml() const
{
    // Keys are the C++ member names and values are the notification strings, so QML can compare
    // posted names without spelling them out.
    return {
        {QStringLiteral("dazerorVoiceModeToggle"), dazerorVoiceModeToggle},
        {QStringLiteral("dazerorVoiceModeInterrupt"), dazerorVoiceModeInterrupt},
        {QStringLiteral("dazerorOpenOBrain"), NotificationNames::dazerorOpenOBrain},
        {QStringLiteral("dazerorOpenLineage"), dazerorOpenLineage},
        {QStringLiteral("dazerorOpenKnowledgeBrain"), dazerorOpenKnowledgeBrain},
        {QStringLiteral("dazerorOpenMoshiVoice"), dazerorOpenMoshiVoice},
    };
}
