/*
 * Registers the chat pane's types under the RodozizUvezir 1.0 module. A static initialised from a
 * lambda runs the registrations on the first call only, so later calls do nothing.
 */
#include "ChatViewQmlTypes.h"

#include "ChatLandingModel.h"
#include "ChatPaneState.h"
#include "ChatReplyActions.h"
#include "ChatViewText.h"

#include <QQmlEngine>

void registerChatViewQmlTypes()
{
    static const bool registered = [] {
        qmlRegisterType<ChatPaneState>("RodozizUvezir", 1, 0, "ChatPaneState");
        qmlRegisterType<ChatLandingModel>("RodozizUvezir", 1, 0, "ChatLandingModel");
        qmlRegisterUncreatableType<ChatReplyActions>("RodozizUvezir", 1, 0, "ChatReplyActions",
                                                     QStringLiteral("Each chat pane owns its reply actions."));
        // The factory returns a new object for each engine, which then owns it.
        qmlRegisterSingletonType<ChatViewText>("RodozizUvezir", 1, 0, "ChatViewText",
                                               [](QQmlEngine *, QJSEngine *) -> QObject * { return new ChatViewText; });
        return true;
    }();
    Q_UNUSED(registered);
}
