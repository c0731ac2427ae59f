#include "TestMain.h"

#include "TempHome.h"

#include "App/RodozizUvezirApp.h"

#include <QApplication>
#include <QTest>

#include <map>

namespace TestRegistry {

static std::map<std::string, Factory> &classes()
{
    static std::map<std::string, Factory> registry;
    return registry;
}

bool add(const char *name, Factory factory)
{
    classes().emplace(name, std::move(factory));
    return true;
}

} // namespace TestRegistry

int main(int argc, char *argv[])
{
    // The home must be in place before anything asks Qt for a standard path.
    TempHome home;
    RodozizUvezirApp::prepareProcess();
    QApplication application(argc, argv);

    QStringList arguments = application.arguments();
    QString only;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--class")); at >= 0 && at + 1 < arguments.size()) {
        only = arguments.at(at + 1);
        arguments.remove(at, 2);
    }

    int failures = 0;
    bool ranAny = false;
    for (const auto &[name, factory] : TestRegistry::classes()) {
        if (!only.isEmpty() && only != QLatin1String(name.c_str()))
            continue;
        ranAny = true;
        const std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), arguments);
    }
    if (!ranAny) {
        qCritical("no test class named %s", qPrintable(only));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
