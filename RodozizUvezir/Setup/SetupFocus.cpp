/*
 * Holds the one auth requirement the setup screen has focused. An observer registered at
 * construction passes notifications to receive, which parses them and calls focus. focus sets the
 * requirement, asks the screen to scroll to its anchor and arms a single-shot clearing timer. The
 * three properties are all derived from that one field: cardFor maps a requirement to a card name,
 * and anchorFor prefixes that name with "anchor.".
 */
#include "SetupFocus.h"

#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"

#include <QTimer>

SetupFocus::SetupFocus(QObject *parent) : QObject(parent)
{
    NotificationCenter::shared().addObserver(NotificationNames::dazerorFocusSetupAuth, this,
                                             [this](const QVariantMap &userInfo) { receive(userInfo); });
}

void SetupFocus::receive(const QVariantMap &userInfo)
{
    const QVariant auth = userInfo.value(QStringLiteral("auth"));
    // An "auth" value that is missing or is not a string is dropped, as is text that names no
    // requirement.
    if (auth.typeId() != QMetaType::QString)
        return;
    if (const auto requirement = AuthRequirement::fromRawValue(auth.toString()))
        focus(*requirement);
}

void SetupFocus::focus(AuthRequirement requirement)
{
    // Focusing the requirement already focused does nothing: there is no second scroll and no
    // second timer, and the first timer still clears it.
    if (m_focused == requirement)
        return;
    setFocused(requirement);
    if (const auto anchor = anchorFor(requirement))
        emit scrollRequested(*anchor);
    // If A is focused and then B within the delay, A's timer finds B and leaves it; B's own timer
    // clears it later.
    QTimer::singleShot(m_clearDelay, this, [this, requirement] {
        if (m_focused == requirement)
            setFocused(std::nullopt);
    });
}

void SetupFocus::setFocused(std::optional<AuthRequirement> requirement)
{
    m_focused = requirement;
    emit focusedAuthRequirementChanged();
}

QString SetupFocus::focusedAuthRequirementText() const
{
    return m_focused ? m_focused->rawValue() : QString();
}

QString SetupFocus::scrollAnchor() const
{
    return m_focused ? anchorFor(*m_focused).value_or(QString()) : QString();
}

QString SetupFocus::flashingCard() const
{
    return m_focused ? cardFor(*m_focused).value_or(QString()) : QString();
}

bool SetupFocus::isFlashing(const QString &card) const
{
    // An empty card never matches, even though flashingCard is also empty while nothing is
    // focused.
    return !card.isEmpty() && flashingCard() == card;
}

std::optional<QString> SetupFocus::cardFor(AuthRequirement requirement)
{
    switch (requirement) {
    case AuthRequirement::openaiKey:
    case AuthRequirement::anthropicKey:
    case AuthRequirement::googleKey:
    case AuthRequirement::groqKey:
    case AuthRequirement::elevenLabsKey:
        return QStringLiteral("frontier");
    case AuthRequirement::ollamaCloudSignin:
        return QStringLiteral("free");
    case AuthRequirement::localOllama:
    case AuthRequirement::lmstudio:
        return QStringLiteral("local");
    // none has no card, so it has no anchor either, and focusing it scrolls nowhere.
    case AuthRequirement::none:
        break;
    }
    return std::nullopt;
}

std::optional<QString> SetupFocus::anchorFor(AuthRequirement requirement)
{
    const auto card = cardFor(requirement);
    return card ? std::optional<QString>(QStringLiteral("anchor.") + *card) : std::nullopt;
}
