/*
 * Turns the sign-up screen's three actions into profile store calls. The email action creates a
 * profile directly. Apple sign-in creates one from the returned credential or records the error.
 * Google opens a web page and leaves a hint as the store's last error.
 */
#include "SignUpController.h"

#include "Core/QmlEnvironment.h"
#include "Core/ProfileStore.h"
#include "Platform/Endpoints.h"
#include "Platform/Graphemes.h"

#include <QCoro/QCoroTask>
#include <QDesktopServices>

namespace {

const QString emailProvider = QStringLiteral("email");
const QString appleProvider = QStringLiteral("apple");

} // namespace

SignUpController::SignUpController(QObject *parent)
    : QObject(parent)
    , m_appleSignIn(AppleSignIn::platformDefault())
{
}

void SignUpController::componentComplete()
{
    if (!m_store)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
}

void SignUpController::setProfileStore(ProfileStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    emit profileStoreChanged();
}

void SignUpController::submitEmail(const QString &text)
{
    // The text goes to the store unchanged; this code makes no check on it.
    if (m_store)
        m_store->createProfile(text, emailProvider, QString());
}

void SignUpController::signInWithApple()
{
    // The lambda captures this copy, keeping the sign-in object alive until its answer arrives.
    const std::shared_ptr<AppleSignIn> signIn = m_appleSignIn;
    // With this as the context object, QCoro drops the callback if the controller is destroyed
    // before the answer arrives.
    QCoro::connect(signIn->authorize({AppleSignIn::emailScope, AppleSignIn::fullNameScope}), this,
                   [this, signIn](const AppleSignIn::Answer &answer) { handleAppleAnswer(answer); });
}

void SignUpController::handleAppleAnswer(const AppleSignIn::Answer &answer)
{
    if (!m_store)
        return;
    if (!answer.credential) {
        m_store->setLastError(appleFailurePrefix + answer.errorDescription);
        return;
    }
    const AppleSignIn::Credential &credential = *answer.credential;
    // Credentials of any other kind are ignored without setting an error.
    if (credential.kind != AppleSignIn::CredentialKind::appleID)
        return;
    // When Apple shares no email, an address on the relay domain is built from the user
    // identifier.
    const QString email = credential.email ? *credential.email : relayAddress(credential.userIdentifier);
    m_store->createProfile(email, appleProvider, appleDisplayName(credential.givenName, credential.familyName));
}

void SignUpController::continueWithGoogle()
{
    const QUrl page = Endpoints::url(Endpoints::googleSignInPage);
    if (m_urlOpener)
        m_urlOpener(page);
    else
        QDesktopServices::openUrl(page);
    if (m_store)
        m_store->setLastError(googleHint);
}

QString SignUpController::relayAddress(const QString &userIdentifier)
{
    // Keeps the first 12 graphemes and then drops the dots; for example, "001234.abcd5678.0912"
    // becomes "001234.abcd5" and then "001234abcd5".
    QString local = Graphemes::left(userIdentifier, 12);
    local.remove(QLatin1Char('.'));
    return local + QLatin1Char('@') + relayDomain;
}

QString SignUpController::appleDisplayName(const std::optional<QString> &given, const std::optional<QString> &family)
{
    QStringList parts;
    // Missing parts are left out, so a given name alone yields just that name and neither part
    // yields an empty string.
    if (given)
        parts << *given;
    if (family)
        parts << *family;
    return parts.join(QLatin1Char(' '));
}
