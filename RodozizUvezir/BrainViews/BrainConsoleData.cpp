/*
 * Polls the routing daemon's savings and skills endpoints in a coroutine loop, decodes each answer
 * leniently and applies it to the store. The store emits signals only for values that differ and
 * keeps ready-made variant lists for views. The store and the running coroutine share one Loop, so
 * stop or destruction can flag it and cancel its token while the coroutine still ends without
 * touching freed memory.
 */
#include "BrainConsoleData.h"

#include "Platform/Endpoints.h"
#include "Platform/Network.h"
#include "Platform/UrlPath.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <QCoro/QCoroTimer>

#include <cmath>
#include <limits>

namespace {

// An array whose every element is an object, else nothing.
std::optional<QJsonArray> arrayOfObjects(const QJsonValue &value)
{
    // A single non-object element rejects the whole array, so callers get an empty list, never a
    // partial one.
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    return array;
}

double numberOr0(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : 0;
}

// An integral number as it is; any other number truncated toward zero and
// held inside the 64-bit range, where a plain conversion would be undefined.
qint64 tokensOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const QVariant exact = value.toVariant();
    // A value that carries an exact 64-bit integer is returned without a trip through double.
    if (exact.typeId() == QMetaType::LongLong)
        return exact.toLongLong();
    // For example, 12.9 becomes 12 and −3.7 becomes −3.
    const double truncated = std::trunc(value.toDouble());
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (truncated >= limit)
        return std::numeric_limits<qint64>::max();
    if (truncated <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(truncated);
}

QUrl daemonURL(const QString &path)
{
    return UrlPath::appending(Endpoints::url(Endpoints::routerDaemon), path);
}

QCoro::Task<std::optional<QJsonObject>> fetchObject(QUrl url, std::chrono::milliseconds limit, CancelToken abort)
{
    Net::Options options;
    options.deadline = limit;
    options.cancel = abort;
    options.maxBodyBytes = BrainConsoleData::maxBodyBytes;
    // The deadline, the cancel token and the body cap can each end the request, and any unfinished
    // response gives nullopt.
    const Net::Response response = co_await Net::get(Net::sharedManager(), url, options);
    // The status is not looked at: a 500 with an object is an answer.
    if (!response.finished())
        co_return std::nullopt;
    co_return response.jsonObject();
}

// A pause that a coarse timer could not cut short by 5 %, ended early by `wake`.
QCoro::Task<> pause(std::chrono::milliseconds duration, CancelToken wake)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    // Cancelling wake restarts the timer at zero delay, so the await ends on the next event-loop
    // turn. If wake is already cancelled, the long timer is not started.
    wake.onCancel(&timer, [&timer] { timer.start(0); });
    if (!wake.isCancelled())
        timer.start(duration);
    co_await timer;
}

} // namespace

SavingsDetail decodeSavings(const QJsonObject &object)
{
    SavingsDetail detail;
    // Rows that lack a string agent or service are skipped; a missing token count or dollar figure
    // falls back to 0 and keeps the row.
    for (const QJsonValue &element : arrayOfObjects(object.value(QLatin1String("rows"))).value_or(QJsonArray{})) {
        const QJsonObject row = element.toObject();
        const QJsonValue agent = row.value(QLatin1String("agent"));
        const QJsonValue service = row.value(QLatin1String("service"));
        if (!agent.isString() || !service.isString())
            continue;
        detail.rows.append(SavingsRow{agent.toString(), service.toString(),
                                      tokensOf(row.value(QLatin1String("tokens"))),
                                      numberOr0(row.value(QLatin1String("usd_spent"))),
                                      numberOr0(row.value(QLatin1String("usd_saved")))});
    }
    // A missing or non-object totals reads as an empty object, which gives 0 for both totals.
    const QJsonObject totals = object.value(QLatin1String("totals")).toObject();
    detail.totalSpent = numberOr0(totals.value(QLatin1String("usd_spent")));
    detail.totalSaved = numberOr0(totals.value(QLatin1String("usd_saved")));
    return detail;
}

QList<SkillRow> decodeSkills(const QJsonObject &object)
{
    QList<SkillRow> skills;
    for (const QJsonValue &element : arrayOfObjects(object.value(QLatin1String("skills"))).value_or(QJsonArray{})) {
        const QJsonObject row = element.toObject();
        const QJsonValue agent = row.value(QLatin1String("agent"));
        const QJsonValue skill = row.value(QLatin1String("skill"));
        if (!agent.isString() || !skill.isString() || skill.toString().isEmpty())
            continue;
        skills.append(SkillRow{agent.toString(), skill.toString()});
    }
    return skills;
}

// What a loop and its store share: `stopped` ends the loop before its next
// step at once; `abort` cuts its requests and its pause short.
struct BrainConsoleData::Loop
{
    bool stopped = false;
    CancelToken abort;

    static QCoro::Task<> run(QPointer<BrainConsoleData> store, std::shared_ptr<Loop> loop,
                             std::chrono::milliseconds interval, std::chrono::milliseconds limit)
    {
        while (!loop->stopped && store) {
            // Both requests are created before either is awaited. QCoro tasks start eagerly, so
            // the two fetches run at the same time and a poll lasts as long as the slower one.
            auto savingsFetch = fetchObject(daemonURL(QStringLiteral("savings-detail")), limit, loop->abort);
            auto skillsFetch = fetchObject(daemonURL(QStringLiteral("skills-today")), limit, loop->abort);
            const std::optional<QJsonObject> savings = co_await savingsFetch;
            const std::optional<QJsonObject> skills = co_await skillsFetch;
            // The store may be gone or the loop stopped while the requests ran. Loop itself stays
            // valid because the coroutine holds its own shared_ptr.
            if (loop->stopped || !store)
                co_return;
            std::optional<SavingsDetail> detail;
            if (savings)
                detail = decodeSavings(*savings);
            std::optional<QList<SkillRow>> skillRows;
            if (skills)
                skillRows = decodeSkills(*skills);
            // A failed fetch passes nullopt, which leaves that half of the store untouched while
            // the other half updates.
            store->apply(detail, skillRows);
            // The pause starts only after the poll is applied, so each interval runs from the end
            // of one poll to the start of the next, not on a fixed beat.
            co_await pause(interval, loop->abort);
        }
    }
};

BrainConsoleData::BrainConsoleData(QObject *parent)
    : QObject(parent)
{
}

BrainConsoleData::~BrainConsoleData()
{
    endLoop();
}

namespace {

QVariantList listOf(const QList<SavingsRow> &rows)
{
    QVariantList list;
    list.reserve(rows.size());
    for (const SavingsRow &row : rows) {
        list.append(QVariantMap{{QStringLiteral("agent"), row.agent},
                                {QStringLiteral("service"), row.service},
                                {QStringLiteral("tokens"), row.tokens},
                                // Digits only: a script number would round past 2^53.
                                {QStringLiteral("tokensText"), QString::number(row.tokens)},
                                {QStringLiteral("usdSpent"), row.usdSpent},
                                {QStringLiteral("usdSaved"), row.usdSaved}});
    }
    return list;
}

QVariantList listOf(const QList<SkillRow> &rows)
{
    QVariantList list;
    list.reserve(rows.size());
    for (const SkillRow &row : rows)
        list.append(QVariantMap{{QStringLiteral("agent"), row.agent}, {QStringLiteral("skill"), row.skill}});
    return list;
}

} // namespace

void BrainConsoleData::setIntervalMs(int ms)
{
    // Zero is accepted and means polls run back to back. A new value applies only to loops started
    // later, because run takes its own copy.
    if (ms < 0 || ms == intervalMs())
        return;
    m_interval = std::chrono::milliseconds(ms);
    emit timingsChanged();
}

void BrainConsoleData::setRequestLimitMs(int ms)
{
    if (ms <= 0 || ms == requestLimitMs())
        return;
    m_requestLimit = std::chrono::milliseconds(ms);
    emit timingsChanged();
}

void BrainConsoleData::start()
{
    // This is read before endLoop clears m_loop, so restarting a running loop emits no
    // pollingChanged, while a first start does.
    const bool wasPolling = polling();
    endLoop();
    m_loop = std::make_shared<Loop>();
    Loop::run(QPointer(this), m_loop, m_interval, m_requestLimit);
    if (!wasPolling)
        emit pollingChanged();
}

void BrainConsoleData::stop()
{
    if (!m_loop)
        return;
    endLoop();
    emit pollingChanged();
}

void BrainConsoleData::endLoop()
{
    if (!m_loop)
        return;
    // Setting stopped at once is what keeps a new poll from starting; the abort itself comes
    // later.
    m_loop->stopped = true;
    // Aborting a reply from inside one of its own signals would pull the
    // reply out from under Qt; the next turn of the event loop is safe.
    QTimer::singleShot(0, QCoreApplication::instance(), [abort = m_loop->abort] { abort.cancel(); });
    m_loop.reset();
}

void BrainConsoleData::push(const QString &thought)
{
    m_thoughts.append(thought);
    // With 24 thoughts held, a 25th removes the first, so only the newest 24 remain.
    if (m_thoughts.size() > maxThoughts)
        m_thoughts.remove(0, m_thoughts.size() - maxThoughts);
    emit liveThoughtsChanged();
}

void BrainConsoleData::apply(const std::optional<SavingsDetail> &savings,
                             const std::optional<QList<SkillRow>> &skills)
{
    if (savings) {
        // The variant list is rebuilt only when the rows differ, which keeps the list and the
        // signal in step with m_savings.
        if (m_savings != savings->rows) {
            m_savings = savings->rows;
            m_savingsList = listOf(m_savings);
            emit savingsChanged();
        }
        if (m_totalSpent != savings->totalSpent) {
            m_totalSpent = savings->totalSpent;
            emit totalSpentChanged();
        }
        if (m_totalSaved != savings->totalSaved) {
            m_totalSaved = savings->totalSaved;
            emit totalSavedChanged();
        }
    }
    if (skills && m_skills != *skills) {
        m_skills = *skills;
        m_skillsList = listOf(m_skills);
        emit skillsChanged();
    }
}
