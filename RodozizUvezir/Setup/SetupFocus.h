#pragma once

#include "Models/AuthRequirement.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// The setup screen's answer to "dazeror.focusSetupAuth": which requirement is
// focused, the anchor its scroll view brings to the centre and which lane
// card flashes. The focus clears 1.5 s later if the same requirement is still
// focused then. A notification whose "auth" is not the raw text of a
// requirement is ignored.
class SetupFocus : public QObject
{
    Q_OBJECT
    // Raw text of the focused requirement; empty while nothing is focused.
    Q_PROPERTY(QString focusedAuthRequirement READ focusedAuthRequirementText NOTIFY focusedAuthRequirementChanged)
    // "anchor.frontier", "anchor.free", "anchor.local"; empty for none.
    Q_PROPERTY(QString scrollAnchor READ scrollAnchor NOTIFY focusedAuthRequirementChanged)
    // "frontier", "free", "local"; empty for none.
    Q_PROPERTY(QString flashingCard READ flashingCard NOTIFY focusedAuthRequirementChanged)

public:
    static constexpr std::chrono::milliseconds defaultClearDelay{1500};

    explicit SetupFocus(QObject *parent = nullptr);

    std::optional<AuthRequirement> focusedAuthRequirement() const { return m_focused; }
    QString focusedAuthRequirementText() const;
    QString scrollAnchor() const;
    QString flashingCard() const;
    Q_INVOKABLE bool isFlashing(const QString &card) const;

    void focus(AuthRequirement requirement);
    void setClearDelay(std::chrono::milliseconds delay) { m_clearDelay = delay; }

    static std::optional<QString> anchorFor(AuthRequirement requirement);
    static std::optional<QString> cardFor(AuthRequirement requirement);

signals:
    void focusedAuthRequirementChanged();
    // The screen scrolls this anchor to the centre of its scroll view.
    void scrollRequested(const QString &anchor);

private:
    void receive(const QVariantMap &userInfo);
    void setFocused(std::optional<AuthRequirement> requirement);

    std::optional<AuthRequirement> m_focused;
    std::chrono::milliseconds m_clearDelay = defaultClearDelay;
};
