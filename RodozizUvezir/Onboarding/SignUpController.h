#pragma once

#include "Platform/AppleSignIn.h"

#include "Core/ProfileStore.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// What the sign-up screen does with each way in: every way ends in one
// createProfile on the store, which decides whether the address is valid;
// the screen's own messages go to the store's lastError. A store left unset
// is taken from the QML environment when the controller is built there.
class SignUpController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY profileStoreChanged)

public:
    using UrlOpener = std::function<void(const QUrl &url)>;

    static inline const QString relayDomain = QStringLiteral("privaterelay.dazeror.local");
    static inline const QString googleHint =
        QStringLiteral("Google sign-in opens in browser. Paste your Google email below to continue.");
    static inline const QString appleFailurePrefix = QStringLiteral("Apple sign-in: ");

    explicit SignUpController(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ProfileStore *profileStore() const { return m_store; }
    void setProfileStore(ProfileStore *store);
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }
    void setAppleSignIn(std::shared_ptr<AppleSignIn> signIn) { m_appleSignIn = std::move(signIn); }

    // The field's text as typed, provider "email", no display name.
    Q_INVOKABLE void submitEmail(const QString &text);
    // Only an empty field disables Continue; Return submits anyway.
    Q_INVOKABLE bool continueEnabled(const QString &text) const { return !text.isEmpty(); }
    Q_INVOKABLE void signInWithApple();
    Q_INVOKABLE void continueWithGoogle();

    // A local address for a credential without an e-mail: the identifier's
    // first 12 characters without their dots, at the relay domain.
    static QString relayAddress(const QString &userIdentifier);
    // The present parts joined by one space; an empty part keeps its place.
    static QString appleDisplayName(const std::optional<QString> &given, const std::optional<QString> &family);

signals:
    void profileStoreChanged();

private:
    void handleAppleAnswer(const AppleSignIn::Answer &answer);

    QPointer<ProfileStore> m_store;
    UrlOpener m_urlOpener;
    std::shared_ptr<AppleSignIn> m_appleSignIn;
};
