/*
 * Linux's PermissionBackend. Each prompt-style request answers at once with a fixed word. Only the
 * local-network check does work: it runs a LocalNetworkPoke and passes on its word.
 */
#include "PermissionBackend.h"

#include "LocalNetworkPoke.h"

namespace {

const QString notRequiredOnLinux = QStringLiteral("not required");

class LinuxPermissionBackend : public PermissionBackend
{
public:
    QCoro::Task<QString> requestMicrophone() override { co_return notRequiredOnLinux; }
    QCoro::Task<QString> requestSpeech() override { co_return notRequiredOnLinux; }

    QCoro::Task<QString> pokeLocalNetwork() override
    {
        // Deleted later: its own signal resumes this step.
        const std::unique_ptr<LocalNetworkPoke, void (*)(LocalNetworkPoke *)> poke(
            new LocalNetworkPoke(std::make_unique<ServiceBrowser>()), [](LocalNetworkPoke *done) { done->deleteLater(); });
        // The deleter runs as this coroutine ends, which can be inside the poke's own signal.
        // deleteLater postpones the destruction to the event loop.
        auto run = poke->run();
        const QString word = co_await run;
        co_return word;
    }

    QCoro::Task<QString> requestPhotos() override { co_return QStringLiteral("unavailable on this platform"); }
    QCoro::Task<QString> requestCamera() override { co_return notRequiredOnLinux; }
};

} // namespace

std::shared_ptr<PermissionBackend> PermissionBackend::platformDefault()
{
    return std::make_shared<LinuxPermissionBackend>();
}
