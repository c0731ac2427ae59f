#include "ModelServerRequest.h"

#include <QCoro/QCoroTimer>

using namespace std::chrono_literals;

namespace ModelServerRequest {

QCoro::Task<Net::Response> get(QUrl url, std::chrono::milliseconds deadline, CancelToken cancel)
{
    // The exchange (and with it the reply) lives until this frame ends, one event-loop turn later.
    auto exchange = Net::get(Net::sharedManager(), std::move(url), {.deadline = deadline, .cancel = cancel});
    Net::Response response = co_await exchange;
    co_await QCoro::sleepFor(0ms);
    co_return response;
}

} // namespace ModelServerRequest
