#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// Where one model's install stands. A value: two states are equal when their
// kind and their percent or message are equal.
class InstallState
{
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(double percent READ percent CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(bool finished READ isFinished CONSTANT)
public:
    enum class Kind { Idle, Probing, Downloading, Verifying, Complete, Failed, Cancelled };
    Q_ENUM(Kind)

    InstallState() = default; // idle

    static InstallState idle() { return {}; }
    static InstallState probing() { return InstallState(Kind::Probing); }
    // percent from 0 to 100
    static InstallState downloading(double percent) { return InstallState(Kind::Downloading, percent); }
    static InstallState verifying() { return InstallState(Kind::Verifying); }
    static InstallState complete() { return InstallState(Kind::Complete); }
    static InstallState failed(const QString &message) { return InstallState(Kind::Failed, 0, message); }
    static InstallState cancelled() { return InstallState(Kind::Cancelled); }

    Kind kind() const { return m_kind; }
    double percent() const { return m_percent; }
    QString message() const { return m_message; }
    // "idle", "probing", "downloading", "verifying", "complete", "failed" or "cancelled".
    QString name() const;
    // Complete, failed or cancelled: no pull runs for it any more.
    bool isFinished() const;
    // "downloading(45)", "failed(exit code 1)": for diagnostics and test output.
    QString toString() const;

    friend bool operator==(const InstallState &, const InstallState &) = default;

private:
    explicit InstallState(Kind kind, double percent = 0, const QString &message = {})
        : m_kind(kind), m_percent(percent), m_message(message)
    {
    }

    Kind m_kind = Kind::Idle;
    double m_percent = 0;
    QString m_message;
};

Q_DECLARE_METATYPE(InstallState)
