#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

class PermissionBackend;
class UserDefaults;

// Asks the platform, once per user, for the privacy permissions the studio's
// devices need: five steps one after another, so that prompts come one at a
// time, each recording one word, and then a flag in the user defaults so
// that later starts skip it. It shows nothing and blocks nothing; the
// start-up work runs it in the background. A refusal is only a word: no step
// is skipped or retried. The flag is written only after the fifth step, so a
// run cut short (the studio quitting mid-way) starts over on the next launch.
class MacPermissionPrimer : public QObject
{
    Q_OBJECT
public:
    // User-defaults key set to true once the primer has run; absent reads as false.
    static inline const QString primedDefaultsKey = QStringLiteral("RodozizUvezir.MacPermissionsPrimed");

    // Where the primer stands: `idle` before anything ran in this launch,
    // `running` with the step's name, `done` after all five.
    struct Phase
    {
        enum class Kind { idle, running, done };
        Kind kind = Kind::idle;
        QString step;

        static Phase idle() { return {}; }
        static Phase running(const QString &step) { return {Kind::running, step}; }
        static Phase done() { return {Kind::done, {}}; }
        // Two running phases are equal when their steps are.
        friend bool operator==(const Phase &, const Phase &) = default;
        // "idle", "running(microphone)", "done": for diagnostics and tests.
        QString toString() const;
    };

    // The step names, in the order they run.
    static const QStringList &stepNames();

    // The platform's backend and standard defaults when unset. Touches
    // neither until something runs.
    explicit MacPermissionPrimer(std::shared_ptr<PermissionBackend> backend = {}, UserDefaults *defaults = nullptr,
                                 QObject *parent = nullptr);
    ~MacPermissionPrimer() override;

    Phase phase() const { return m_phase; }
    // Step name to word; each finished step adds or replaces its own entry.
    QMap<QString, QString> lastReport() const { return m_lastReport; }
    // The stored flag, by the defaults' own reading of a Bool.
    bool hasRun() const;

    // The five steps, then the flag, then `done`. Nothing keeps a second
    // call from overlapping a first; no caller makes one.
    virtual QCoro::Task<> run();
    // Returns at once when `force` is false and the flag is set; else runs.
    QCoro::Task<> runOnceIfNeeded(bool force);

signals:
    void phaseChanged();
    void lastReportChanged();

private:
    void setPhase(const Phase &phase);
    void record(const QString &step, const QString &word);
    UserDefaults &defaults() const;

    std::shared_ptr<PermissionBackend> m_backend;
    UserDefaults *m_defaults;
    Phase m_phase;
    QMap<QString, QString> m_lastReport;
};
