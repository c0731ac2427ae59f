#include "SystemLanguageModel.h"

namespace {

const QString notOnLinux = QStringLiteral("not available on Linux");

// There is no on-device system model on Linux; every question gets the same answer.
class LinuxSystemLanguageModel final : public SystemLanguageModel
{
public:
    QString platformUnsupportedReason() const override { return notOnLinux; }

    Availability availability() const override
    {
        return Availability::unavailable(UnavailableReason::Other);
    }

    QCoro::Task<Reply> respond(QString, std::optional<QString>) override
    {
        co_return Reply::failure(notOnLinux);
    }
};

} // namespace

std::shared_ptr<SystemLanguageModel> SystemLanguageModel::platformDefault()
{
    return std::make_shared<LinuxSystemLanguageModel>();
}
