/*
 * Supplies the platform default, which answers every authorize call at once with a failure,
 * whatever scopes are asked.
 */
#include "AppleSignIn.h"

namespace {

class LinuxAppleSignIn final : public AppleSignIn
{
public:
    QCoro::Task<Answer> authorize(QStringList) override
    {
        co_return Answer::failure(QStringLiteral("Sign in with Apple is unavailable on this platform"));
    }
};

} // namespace

std::shared_ptr<AppleSignIn> AppleSignIn::platformDefault()
{
    return std::make_shared<LinuxAppleSignIn>();
}
