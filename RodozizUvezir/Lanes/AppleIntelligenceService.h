#pragma once

#include "Core/OnDeviceModelName.h"
#include "Platform/SystemLanguageModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class OllamaCatalogService;

// What the last probe found out about the on-device model.
class AppleIntelligenceAvailability
{
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString reason MEMBER reason)
public:
    enum class Kind { Unavailable, Unknown, Available };
    Q_ENUM(Kind)

    Kind kind = Kind::Unknown;
    QString reason; // set only for Unavailable

    static AppleIntelligenceAvailability unknown() { return {}; }
    static AppleIntelligenceAvailability available() { return {Kind::Available, {}}; }
    static AppleIntelligenceAvailability unavailable(QString why) { return {Kind::Unavailable, std::move(why)}; }

    friend bool operator==(const AppleIntelligenceAvailability &a, const AppleIntelligenceAvailability &b)
    {
        return a.kind == b.kind && (a.kind != Kind::Unavailable || a.reason == b.reason);
    }
};

// The on-device model as a model lane. Every request is a fresh one-shot
// session; a model that cannot answer yields the empty text, so callers move
// on to their next lane. Only its callers start probing; once probed, the
// service probes again after every refresh of the Ollama catalog it follows,
// since the model of a local model server comes and goes with that listing.
class AppleIntelligenceService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AppleIntelligenceAvailability availability READ availability NOTIFY availabilityChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY availabilityChanged)
    // Undefined in QML while there is no error.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    // "qwen2.5:3b via this machine's Ollama" while available, when the model says; else empty.
    Q_PROPERTY(QString modelInUse READ modelInUse NOTIFY modelInUseChanged)
public:
    using Availability = AppleIntelligenceAvailability;

    // The lane's name wherever the studio shows it.
    static inline const QString &displayName = OnDeviceModelName::title;

    // Uses the platform's own model layer.
    explicit AppleIntelligenceService(QObject *parent = nullptr);
    explicit AppleIntelligenceService(std::shared_ptr<SystemLanguageModel> model, QObject *parent = nullptr);

    Availability availability() const { return m_availability; }
    bool isAvailable() const { return m_availability.kind == Availability::Kind::Available; }
    std::optional<QString> lastError() const { return m_lastError; }
    QString modelInUse() const { return m_modelInUse; }
    // Generations take as long as a local model server's, not a built-in model's.
    bool runsOnLocalModelServer() const { return m_model->runsOnLocalModelServer(); }

    Q_INVOKABLE void probeAvailability();

    // Hands the model each listing of this machine's Ollama; after the first
    // probe, each one is followed by a probe of its own.
    void attachOllamaCatalog(OllamaCatalogService *catalog);

    // The model's reply unchanged, or "" when the model is not available or the
    // generation fails (its description then lands in lastError). An empty or
    // absent system text gives a session without instructions.
    QCoro::Task<QString> respond(QString prompt, std::optional<QString> system = std::nullopt);

    // The texts published for the model's own unavailability reasons.
    static QString reasonText(SystemLanguageModel::UnavailableReason reason);

signals:
    void availabilityChanged();
    void lastErrorChanged();
    void modelInUseChanged();

private:
    QVariant lastErrorValue() const { return m_lastError ? QVariant(*m_lastError) : QVariant(); }
    void setAvailability(const Availability &availability);
    void setLastError(const std::optional<QString> &error);
    void setModelInUse(const QString &model);
    void catalogRefreshed();

    std::shared_ptr<SystemLanguageModel> m_model;
    Availability m_availability;
    std::optional<QString> m_lastError;
    QString m_modelInUse;
    QPointer<OllamaCatalogService> m_ollamaCatalog;
};
