#pragma once

#include "Platform/SystemLanguageModel.h"

#include "DazerorRuntime/CancelToken.h"

#include <QList>

#include <chrono>
#include <deque>
#include <memory>

// Plays an on-device model that a platform does have: tests choose its
// availability, script its replies (with a delay each) and read back the
// requests it got. Header-only so other test programs can include it as
// "Lanes/FakeSystemLanguageModel.h".
class FakeSystemLanguageModel : public SystemLanguageModel
{
public:
    struct Request
    {
        QString prompt;
        std::optional<QString> instructions;
    };

    struct Scripted
    {
        Reply reply;
        std::chrono::milliseconds delay{0};
    };

    QString unsupportedReason;                      // non-empty plays a platform without the framework
    Availability modelAvailability = Availability::available();
    QString model;                                  // what modelInUse() names
    QUrl server;                                    // what serverAddress() names; never contacted
    std::deque<Scripted> replies;                   // one per respond(); empty answers "ok"
    QList<Request> requests;

    static std::shared_ptr<FakeSystemLanguageModel> make() { return std::make_shared<FakeSystemLanguageModel>(); }

    void answer(QString text, std::chrono::milliseconds delay = {})
    {
        replies.push_back({Reply::success(std::move(text)), delay});
    }
    void fail(QString description, std::chrono::milliseconds delay = {})
    {
        replies.push_back({Reply::failure(std::move(description)), delay});
    }

    QString platformUnsupportedReason() const override { return unsupportedReason; }
    Availability availability() const override { return modelAvailability; }
    QString modelInUse() const override { return model; }
    QUrl serverAddress() const override { return server; }

    QCoro::Task<Reply> respond(QString prompt, std::optional<QString> instructions) override
    {
        requests.append({prompt, instructions});
        Scripted next{Reply::success(QStringLiteral("ok")), {}};
        if (!replies.empty()) {
            next = replies.front();
            replies.pop_front();
        }
        if (next.delay.count() > 0)
            co_await Dazeror::cancellableSleep(next.delay);
        co_return next.reply;
    }
};
