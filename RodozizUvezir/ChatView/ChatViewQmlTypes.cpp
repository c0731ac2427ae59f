#include "ChatViewQmlTypes.h"

#include "ChatPaneState.h"
#include "ChatViewText.h"

#include <QQmlEngine>

void registerChatViewQmlTypes()
{
    static const bool registered = [] {
        qmlRegisterType<ChatPaneState>("RodozizUvezir", 1, 0, "ChatPaneState");
        qmlRegisterSingletonType<ChatViewText>("RodozizUvezir", 1, 0, "ChatViewText",
                                               [](QQmlEngine *, QJSEngine *) -> QObject * { return new ChatViewText; });
        return true;
    }();
    Q_UNUSED(registered);
}
