#pragma once

#include "ServiceBrowser.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

// A short browse for web services on the local network, made only to learn
// whether browsing works here (where a platform asks the user for local
// network access, the browse is what makes it ask). One poke, one word:
// "probed" when the browse becomes ready, "failed: " and the browser's error
// when it fails or cannot start, "timeout" when neither happens within the
// time limit. Whichever ending comes first decides, and stops the browse;
// the others, and anything the browser reports later, change nothing.
class LocalNetworkPoke : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds timeLimit{2000};
    static inline const QString serviceType = QStringLiteral("_http._tcp");

    explicit LocalNetworkPoke(std::unique_ptr<ServiceBrowser> browser, QObject *parent = nullptr);
    ~LocalNetworkPoke() override;

    // Once per poke; a second call gives the first one's word.
    QCoro::Task<QString> run();

    std::optional<QString> word() const { return m_word; }

signals:
    // Exactly once, with the word.
    void ended(const QString &word);

private:
    // Lets exactly one ending through: the first to ask.
    class Latch
    {
    public:
        bool fire() { return !m_fired.exchange(true); }

    private:
        std::atomic_bool m_fired{false};
    };

    void end(const QString &word);

    std::unique_ptr<ServiceBrowser> m_browser;
    Latch m_latch;
    bool m_started = false;
    std::optional<QString> m_word;
};
