/*
 * Runs one short service browse and reports how it ended as a word, both as the result of the
 * coroutine run() and through the ended signal. The ready, failed and timer paths all lead to
 * end(), whose latch lets only the first one through.
 */
#include "LocalNetworkPoke.h"

#include <QTimer>

#include <QCoro/QCoroSignal>

LocalNetworkPoke::LocalNetworkPoke(std::unique_ptr<ServiceBrowser> browser, QObject *parent)
    : QObject(parent), m_browser(std::move(browser))
{
}

LocalNetworkPoke::~LocalNetworkPoke() = default;

QCoro::Task<QString> LocalNetworkPoke::run()
{
    // Only the first call connects handlers and starts the browse; later calls either return the
    // stored word or await it.
    if (!m_started) {
        m_started = true;
        connect(m_browser.get(), &ServiceBrowser::ready, this, [this] { end(QStringLiteral("probed")); });
        connect(m_browser.get(), &ServiceBrowser::failed, this,
                [this](const QString &error) { end(QStringLiteral("failed: ") + error); });
        // The limit counts from the start; it goes with the poke.
        QTimer::singleShot(timeLimit, Qt::PreciseTimer, this, [this] { end(QStringLiteral("timeout")); });
        // A failed start ends the poke right away, so m_word is already set when the check below
        // runs.
        if (!m_browser->start(serviceType))
            end(QStringLiteral("failed: ") + m_browser->errorString());
    }
    if (m_word) {
        // A copy: co_return would move out of the member.
        const QString word = *m_word;
        co_return word;
    }
    auto ending = qCoro(this, &LocalNetworkPoke::ended);
    const QString word = co_await ending;
    co_return word;
}

void LocalNetworkPoke::end(const QString &word)
{
    if (!m_latch.fire())
        return;
    m_word = word;
    // After this, later reports from the browser and the timer reach end() but are stopped by the
    // latch.
    m_browser->stop();
    emit ended(word);
}
