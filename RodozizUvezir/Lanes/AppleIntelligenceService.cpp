/*
 * Wraps a SystemLanguageModel as a model lane. probeAvailability asks the model whether it can
 * answer and publishes availability, model name and last error through setters that emit only on a
 * real change. respond checks the platform, the availability and the local-only rule before
 * awaiting the model, so a model that cannot be used yields an empty string. An attached Ollama
 * catalog hands each refreshed listing to the model and, once the service has been probed,
 * triggers a fresh probe.
 */
#include "AppleIntelligenceService.h"

#include "Core/LocalOnly.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/LocalChatModel.h"

AppleIntelligenceService::AppleIntelligenceService(QObject *parent)
    : AppleIntelligenceService(SystemLanguageModel::platformDefault(), parent)
{
}

// A null model falls back to the platform default, so m_model is never null and the other methods
// dereference it without a check.
AppleIntelligenceService::AppleIntelligenceService(std::shared_ptr<SystemLanguageModel> model, QObject *parent)
    : QObject(parent)
    , m_model(model ? std::move(model) : SystemLanguageModel::platformDefault())
{
}

void AppleIntelligenceService::probeAvailability()
{
    // A platform without the framework says so and leaves an earlier
    // generation error in place: nothing about the model itself was learnt.
    const QString unsupported = m_model->platformUnsupportedReason();
    // The unsupported reason is published as it stands rather than mapped through reasonText.
    if (!unsupported.isEmpty()) {
        setModelInUse(QString());
        setAvailability(Availability::unavailable(unsupported));
        return;
    }
    const SystemLanguageModel::Availability found = m_model->availability();
    // The model name is published only while available, so a model that drops out clears
    // modelInUse; a repeated probe with the same result emits nothing.
    setModelInUse(found.isAvailable ? m_model->modelInUse() : QString());
    setAvailability(found.isAvailable ? Availability::available()
                                      : Availability::unavailable(reasonText(found.reason)));
    // A completed probe on a supported platform clears any earlier generation error.
    setLastError(std::nullopt);
}

void AppleIntelligenceService::attachOllamaCatalog(OllamaCatalogService *catalog)
{
    // Attaching the same catalog again returns early, which avoids a second connection and
    // therefore a doubled catalogRefreshed per refresh.
    if (m_ollamaCatalog == catalog)
        return;
    // disconnect(this) drops every connection from the old catalog to this service, so its later
    // refreshes no longer reach catalogRefreshed.
    if (m_ollamaCatalog)
        m_ollamaCatalog->disconnect(this);
    m_ollamaCatalog = catalog;
    if (!catalog)
        return;
    // The catalog publishes the time of a refresh last, with its listing in place.
    connect(catalog, &OllamaCatalogService::lastRefreshAtChanged, this, &AppleIntelligenceService::catalogRefreshed);
    // A catalog that has already refreshed is read at once instead of waiting for its next
    // refresh; one that never has waits for the signal.
    if (catalog->lastRefreshAt())
        catalogRefreshed();
}

void AppleIntelligenceService::catalogRefreshed()
{
    // The QPointer turns null when the catalog is destroyed, so a late call does nothing.
    if (!m_ollamaCatalog)
        return;
    m_model->localServerListed(OllamaCatalogService::installed(m_ollamaCatalog->thisMachineListing()));
    // The model always receives the installed entries, but a re-probe follows only when a probe
    // has already run: a service never probed stays Unknown.
    if (m_availability.kind != Availability::Kind::Unknown)
        probeAvailability();
}

QCoro::Task<QString> AppleIntelligenceService::respond(QString prompt, std::optional<QString> system)
{
    // Unknown counts as not available here, so respond before any probe returns "" without
    // touching lastError.
    if (!m_model->platformUnsupportedReason().isEmpty() || !isAvailable())
        co_return QString();
    // The endpoint table may point the model's server away from this
    // machine; the prompt then waits for "Local only" to be off.
    const QUrl server = m_model->serverAddress();
    if (!server.isEmpty()) {
        // A refusal text becomes lastError and the prompt is never sent; an empty server address
        // skips the check entirely.
        if (const std::optional<QString> refused = LocalOnly::refusal(server, m_model->modelInUse())) {
            setLastError(*refused);
            co_return QString();
        }
    }

    std::optional<QString> instructions;
    // An empty system string is treated like none: system = "" leaves instructions as nullopt.
    if (system && !system->isEmpty())
        instructions = system;

    // The service may be deleted while the model generates; the frame keeps
    // the model alive and touches the service only if it still exists.
    QPointer<AppleIntelligenceService> self(this);
    const std::shared_ptr<SystemLanguageModel> model = m_model;
    const SystemLanguageModel::Reply reply = co_await model->respond(std::move(prompt), std::move(instructions));

    // A failed generation also returns "", the same value as an unavailable model; only lastError
    // tells the two apart.
    if (!reply.succeeded()) {
        if (self)
            self->setLastError(reply.errorDescription);
        co_return QString();
    }
    if (self)
        self->setLastError(std::nullopt);
    co_return *reply.content;
}

QString AppleIntelligenceService::reasonText(SystemLanguageModel::UnavailableReason reason)
{
    using Reason = SystemLanguageModel::UnavailableReason;
    // The first three reasons publish fixed keys; the local-server reasons reuse LocalChatModel's
    // lines so both places show the same wording. Other falls out of the switch to the generic
    // key.
    switch (reason) {
    case Reason::DeviceNotEligible:
        return QStringLiteral("deviceNotEligible");
    case Reason::AppleIntelligenceNotEnabled:
        return QStringLiteral("appleIntelligenceNotEnabled");
    case Reason::ModelNotReady:
        return QStringLiteral("modelNotReady");
    case Reason::NoLocalModelServer:
        return LocalChatModel::missingLine(LocalChatModel::Missing::noServer);
    case Reason::NoChatModelInstalled:
        return LocalChatModel::missingLine(LocalChatModel::Missing::noChatModel);
    case Reason::NamedModelNotInstalled:
        return LocalChatModel::missingLine(LocalChatModel::Missing::namedNotInstalled);
    case Reason::Other:
        break;
    }
    return QStringLiteral("unknownUnavailableReason");
}

void AppleIntelligenceService::setAvailability(const Availability &availability)
{
    // Availability's operator== ignores reason unless the kind is Unavailable, so no signal is
    // emitted for a change that only the reason would show.
    if (m_availability == availability)
        return;
    m_availability = availability;
    emit availabilityChanged();
}

void AppleIntelligenceService::setModelInUse(const QString &model)
{
    if (m_modelInUse == model)
        return;
    m_modelInUse = model;
    emit modelInUseChanged();
}

void AppleIntelligenceService::setLastError(const std::optional<QString> &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}
