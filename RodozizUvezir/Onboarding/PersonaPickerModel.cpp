/*
 * Connects the persona picker screen to the profile store: it lists Persona::allCases as maps for
 * QML and turns a pick or a skip into one setPersona call.
 */
#include "PersonaPickerModel.h"

#include "Onboarding/OnboardingRouter.h"

#include "Core/QmlEnvironment.h"
#include "Core/Profile.h"
#include "Core/ProfileStore.h"

PersonaPickerModel::PersonaPickerModel(QObject *parent)
    : QObject(parent)
{
}

void PersonaPickerModel::componentComplete()
{
    if (!m_store)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
}

void PersonaPickerModel::setProfileStore(ProfileStore *store)
{
    // Only a real change emits, so binding the same store again is silent.
    if (m_store == store)
        return;
    m_store = store;
    emit profileStoreChanged();
}

QVariantList PersonaPickerModel::personas() const
{
    QVariantList rows;
    for (const Persona &persona : Persona::allCases()) {
        rows << QVariantMap{{QStringLiteral("rawValue"), persona.rawValue()},
                            {QStringLiteral("displayName"), persona.displayName()},
                            {QStringLiteral("emoji"), persona.emoji()},
                            {QStringLiteral("subtitle"), persona.subtitle()}};
    }
    return rows;
}

void PersonaPickerModel::pick(const QString &rawValue)
{
    const std::optional<Persona> persona = Persona::fromRawValue(rawValue);
    // An unknown raw value or a missing store drops the press without any error.
    if (persona && m_store)
        m_store->setPersona(*persona);
}

void PersonaPickerModel::skip()
{
    if (m_store)
        m_store->setPersona(Persona::power);
}

QString PersonaPickerModel::stepCaption()
{
    // Uses the router's step label, so the caption follows the Stage enum's order.
    return QStringLiteral("DAZEROR · ") + OnboardingRouter::stepLabel(OnboardingRouter::Stage::personaPicker);
}
