// The reference windows the studio's start is compared with: an empty Qt
// Quick window, or (with --web-view) one holding a single web view showing a
// small local page. Each has a text field in place of the composer.
#include "StartupProbe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstring>

int main(int argc, char *argv[])
{
    const bool withWebView = argc > 1 && std::strcmp(argv[1], "--web-view") == 0;
    if (withWebView)
        QtWebEngineQuick::initialize();
    QGuiApplication application(argc, argv);
    StartupProbe::install();
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\n" + (withWebView ? QByteArray("import QtWebEngine\n") : QByteArray())
                    + "Window { width: 1280; height: 800; visible: true; color: '#1c1c1e'\n"
                    + (withWebView ? QByteArray("WebEngineView { anchors.fill: parent; anchors.bottomMargin: 40;"
                                                " url: 'data:text/html,<body style=\"background:%23222;color:%23eee\">"
                                                "<h1>Reference</h1></body>' }\n")
                                   : QByteArray())
                    + "TextInput { objectName: 'composerEditor'; anchors.bottom: parent.bottom; width: parent.width;"
                      " height: 40; color: 'white' } }\n");
    if (engine.rootObjects().isEmpty())
        return 1;
    return application.exec();
}
