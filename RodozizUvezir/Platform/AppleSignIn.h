#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The operating system's sign-in with the platform vendor's account: one
// request for the e-mail and full name, answered once with a credential or
// an error. Linux has no such service, so the platform default answers with
// an error; tests install an implementation that answers as they say.
class AppleSignIn
{
public:
    static inline const QString emailScope = QStringLiteral("email");
    static inline const QString fullNameScope = QStringLiteral("fullName");

    enum class CredentialKind { appleID, other };

    struct Credential
    {
        CredentialKind kind = CredentialKind::appleID;
        QString userIdentifier;
        std::optional<QString> email;
        std::optional<QString> givenName;
        std::optional<QString> familyName;
    };

    // The credential, or why there is none (a cancellation included).
    struct Answer
    {
        std::optional<Credential> credential;
        QString errorDescription;

        static Answer success(Credential credential) { return {std::move(credential), {}}; }
        static Answer failure(QString description) { return {std::nullopt, std::move(description)}; }
    };

    virtual ~AppleSignIn() = default;

    virtual QCoro::Task<Answer> authorize(QStringList scopes) = 0;

    // The implementation for the platform the program runs on.
    static std::shared_ptr<AppleSignIn> platformDefault();
};
