#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>

#include <optional>

// Load state of the keyword responder. It has nothing to load, so it is
// always Ready; the other states exist for lanes that share its shape.
class BundledLLMLoadState
{
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(double progress MEMBER progress)
    Q_PROPERTY(QString reason MEMBER reason)
public:
    enum class Kind { NotLoaded, Loading, Ready, Failed };
    Q_ENUM(Kind)

    Kind kind = Kind::Ready;
    double progress = 0.0; // for Loading
    QString reason;        // for Failed

    static BundledLLMLoadState notLoaded() { return {Kind::NotLoaded, 0.0, {}}; }
    static BundledLLMLoadState loading(double fraction) { return {Kind::Loading, fraction, {}}; }
    static BundledLLMLoadState ready() { return {Kind::Ready, 0.0, {}}; }
    static BundledLLMLoadState failed(QString why) { return {Kind::Failed, 0.0, std::move(why)}; }

    friend bool operator==(const BundledLLMLoadState &a, const BundledLLMLoadState &b)
    {
        if (a.kind != b.kind)
            return false;
        if (a.kind == Kind::Loading)
            return a.progress == b.progress;
        return a.kind != Kind::Failed || a.reason == b.reason;
    }
};

// The lane that always answers: no model, just a few keyword tests on the
// normalised prompt choosing one of eight fixed help texts.
class BundledLLMService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(BundledLLMLoadState state READ state NOTIFY stateChanged)
    // Never set; undefined in QML.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable CONSTANT)
public:
    using LoadState = BundledLLMLoadState;

    static inline const QString replyPrefix = QStringLiteral("[lightweight mode] ");

    explicit BundledLLMService(QObject *parent = nullptr);

    LoadState state() const { return m_state; }
    std::optional<QString> lastError() const { return m_lastError; }
    static bool isAvailable() { return true; }

    QCoro::Task<> ensureLoaded();

    // The prefix followed by the reply for the prompt; the system text is ignored.
    QCoro::Task<QString> respond(QString prompt, std::optional<QString> system = std::nullopt);

    // Yields respond()'s whole result as its only element, then ends.
    QCoro::AsyncGenerator<QString> stream(QString prompt, std::optional<QString> system = std::nullopt);

    // What respond() gives, without the coroutine.
    static QString replyFor(const QString &prompt);

signals:
    void stateChanged();
    void lastErrorChanged();

private:
    QVariant lastErrorValue() const { return m_lastError ? QVariant(*m_lastError) : QVariant(); }

    LoadState m_state;
    std::optional<QString> m_lastError;
};
