#include "RodozizUvezirApp.h"

#include "App/AppQmlTypes.h"
#include "Core/CoreQmlTypes.h"
#include "Platform/AppIdentity.h"
#include "Platform/Diagnostics.h"
#include "Platform/TerminationSignals.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include <unistd.h>

RodozizUvezirApp::RodozizUvezirApp(QObject *parent)
    : QObject(parent)
    , m_engine(new QQmlApplicationEngine(this))
{
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    registerCoreQmlTypes(*m_engine);
    registerAppQmlTypes();
}

RodozizUvezirApp::~RodozizUvezirApp() = default;

void RodozizUvezirApp::prepareProcess()
{
    QCoreApplication::setApplicationName(AppIdentity::folderName);
    QCoreApplication::setOrganizationName(AppIdentity::organization);
    QGuiApplication::setApplicationDisplayName(AppIdentity::displayName);
    // Chromium refuses to start its sandbox as root; a root session gets none.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QtWebEngineQuick::initialize();
}

int RodozizUvezirApp::main(int argc, char *argv[])
{
    prepareProcess();
    QApplication application(argc, argv);
    RodozizUvezirApp app;
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application,
                     &QApplication::closeAllWindows);
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    if (!app.showMainWindow())
        return 1;
    return application.exec();
}

bool RodozizUvezirApp::showMainWindow()
{
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/RodozizUvezir/App/Main.qml")));
    if (!mainWindow()) {
        Diagnostics::log(QStringLiteral("App"), QStringLiteral("the main window could not be loaded"));
        return false;
    }
    return true;
}

QQuickWindow *RodozizUvezirApp::mainWindow() const
{
    const auto roots = m_engine->rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
}
