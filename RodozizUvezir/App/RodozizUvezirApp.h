#pragma once

#include <QObject>
#include <QPointer>

class QQmlApplicationEngine;
class QQuickWindow;

// The application object: the composition root that owns every long-lived
// service and puts the window on screen.
class RodozizUvezirApp : public QObject
{
    Q_OBJECT
public:
    explicit RodozizUvezirApp(QObject *parent = nullptr);
    ~RodozizUvezirApp() override;

    // Everything the process needs before the application instance exists:
    // WebEngine's shared GL context, names, the sandbox switch when run as root.
    static void prepareProcess();
    // The program's entry: prepare, make the Qt application, show the window, run.
    static int main(int argc, char *argv[]);

    // Loads the root view into its window. Returns false with a diagnostic
    // line when the window could not be made.
    bool showMainWindow();

    QQmlApplicationEngine *engine() const { return m_engine; }
    QQuickWindow *mainWindow() const;

private:
    QQmlApplicationEngine *m_engine = nullptr;
};
