#include "AppleIntelligenceService.h"

#include <QPointer>

AppleIntelligenceService::AppleIntelligenceService(QObject *parent)
    : AppleIntelligenceService(SystemLanguageModel::platformDefault(), parent)
{
}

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
    if (!unsupported.isEmpty()) {
        setAvailability(Availability::unavailable(unsupported));
        return;
    }
    const SystemLanguageModel::Availability found = m_model->availability();
    setAvailability(found.isAvailable ? Availability::available()
                                      : Availability::unavailable(reasonText(found.reason)));
    setLastError(std::nullopt);
}

QCoro::Task<QString> AppleIntelligenceService::respond(QString prompt, std::optional<QString> system)
{
    if (!m_model->platformUnsupportedReason().isEmpty() || !isAvailable())
        co_return QString();

    std::optional<QString> instructions;
    if (system && !system->isEmpty())
        instructions = system;

    // The service may be deleted while the model generates; the frame keeps
    // the model alive and touches the service only if it still exists.
    QPointer<AppleIntelligenceService> self(this);
    const std::shared_ptr<SystemLanguageModel> model = m_model;
    const SystemLanguageModel::Reply reply = co_await model->respond(std::move(prompt), std::move(instructions));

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
    switch (reason) {
    case Reason::DeviceNotEligible:
        return QStringLiteral("deviceNotEligible");
    case Reason::AppleIntelligenceNotEnabled:
        return QStringLiteral("appleIntelligenceNotEnabled");
    case Reason::ModelNotReady:
        return QStringLiteral("modelNotReady");
    case Reason::Other:
        break;
    }
    return QStringLiteral("unknownUnavailableReason");
}

void AppleIntelligenceService::setAvailability(const Availability &availability)
{
    if (m_availability == availability)
        return;
    m_availability = availability;
    emit availabilityChanged();
}

void AppleIntelligenceService::setLastError(const std::optional<QString> &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}
