// The studio itself, started as a user starts it, with the start-up probe
// watching its window.
#include "App/RodozizUvezirApp.h"
#include "StartupProbe.h"

#include <QCoreApplication>

namespace {
void installStartupProbe()
{
    StartupProbe::install();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installStartupProbe)

int main(int argc, char *argv[])
{
    return RodozizUvezirApp::main(argc, argv);
}
