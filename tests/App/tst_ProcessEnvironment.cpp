#include "support/PageProbe.h"
#include "support/TestMain.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

QStringList variableNames()
{
    QStringList names;
    for (char **entry = environ; *entry; ++entry)
        names << QString::fromLocal8Bit(*entry).section(QLatin1Char('='), 0, 0);
    names.sort();
    return names;
}

} // namespace

// The render thread and the libraries' own threads read the environment
// whenever they like, and a variable added later can move the environment's
// table from under such a reader. Whatever the process needs set is set as it
// starts, while it has one thread: starting the web engine adds nothing.
class ProcessEnvironmentTest : public QObject
{
    Q_OBJECT

private slots:
    void startingTheWebEngineAddsNoVariable()
    {
        const QStringList before = variableNames();
        QQmlEngine engine;
        PageProbe probe(&engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Window\nimport QtWebEngine\n"
                          "Window { width: 200; height: 120; visible: true\n"
                          "  property alias view: web\n"
                          "  WebEngineView { id: web; anchors.fill: parent\n"
                          "    url: 'data:text/html,<title>up</title>' } }",
                          QUrl(QStringLiteral("file:///tests/App/EnvironmentPage.qml")));
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(probe.waitFor(window->property("view").value<QObject *>(), "document.title === 'up'"));
        QStringList added = variableNames();
        for (const QString &name : before)
            added.removeOne(name);
        QVERIFY2(added.isEmpty(), qPrintable(QStringLiteral("added after start-up: ") + added.join(u", ")));
    }
};

DZ_TEST(ProcessEnvironmentTest)
#include "tst_ProcessEnvironment.moc"
