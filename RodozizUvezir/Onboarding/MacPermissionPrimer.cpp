/*
 * Drives the permission primer from one table of named backend calls, each a coroutine that yields
 * one word. run walks the table in order: it publishes the running phase before each step and
 * records the step's word after it, then sets the defaults flag and the done phase.
 * runOnceIfNeeded guards run with that flag. stepNames is built from the same table, so the names
 * and their order are kept in one place.
 */
#include "MacPermissionPrimer.h"

#include "Platform/PermissionBackend.h"
#include "Platform/UserDefaults.h"

namespace {

using StepCall = QCoro::Task<QString> (PermissionBackend::*)();

struct PrimerStep
{
    QString name;
    StepCall call;
};

// Built once on first use; the order here is the order the prompts appear and the order stepNames
// reports.
const QList<PrimerStep> &primerSteps()
{
    static const QList<PrimerStep> steps{
        {QStringLiteral("microphone"), &PermissionBackend::requestMicrophone},
        {QStringLiteral("speech"), &PermissionBackend::requestSpeech},
        {QStringLiteral("local-network"), &PermissionBackend::pokeLocalNetwork},
        {QStringLiteral("photos"), &PermissionBackend::requestPhotos},
        {QStringLiteral("camera"), &PermissionBackend::requestCamera},
    };
    return steps;
}

} // namespace

QString MacPermissionPrimer::Phase::toString() const
{
    switch (kind) {
    case Kind::idle:
        return QStringLiteral("idle");
    case Kind::running:
        return QStringLiteral("running(%1)").arg(step);
    case Kind::done:
        return QStringLiteral("done");
    }
    return {};
}

const QStringList &MacPermissionPrimer::stepNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const PrimerStep &step : primerSteps())
            list << step.name;
        return list;
    }();
    return names;
}

MacPermissionPrimer::MacPermissionPrimer(std::shared_ptr<PermissionBackend> backend, UserDefaults *defaults,
                                         QObject *parent)
    : QObject(parent), m_backend(std::move(backend)), m_defaults(defaults)
{
}

MacPermissionPrimer::~MacPermissionPrimer() = default;

bool MacPermissionPrimer::hasRun() const
{
    return defaults().boolean(primedDefaultsKey);
}

QCoro::Task<> MacPermissionPrimer::run()
{
    // A guarded pointer: after each await it tells whether this object still exists, since no
    // member may be touched once it is gone.
    QPointer self(this);
    if (!m_backend)
        m_backend = PermissionBackend::platformDefault();
    // The backend outlives this primer for as long as a step of it waits.
    const std::shared_ptr<PermissionBackend> backend = m_backend;
    for (const PrimerStep &step : primerSteps()) {
        setPhase(Phase::running(step.name));
        auto request = (backend.get()->*step.call)();
        const QString word = co_await request;
        // The studio quit while the step waited: nothing is left to record.
        if (!self)
            co_return;
        record(step.name, word);
    }
    defaults().setValue(primedDefaultsKey, true);
    setPhase(Phase::done());
}

QCoro::Task<> MacPermissionPrimer::runOnceIfNeeded(bool force)
{
    if (!force && hasRun())
        co_return;
    auto steps = run();
    co_await steps;
}

void MacPermissionPrimer::setPhase(const Phase &phase)
{
    // Equal phases emit nothing, so setting the same running step or done twice in a row does not
    // notify.
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void MacPermissionPrimer::record(const QString &step, const QString &word)
{
    // insert replaces an earlier word for the same step, so a second run overwrites entries rather
    // than adding to them.
    m_lastReport.insert(step, word);
    emit lastReportChanged();
}

UserDefaults &MacPermissionPrimer::defaults() const
{
    // Falls back to the process's standard defaults when none were given to the constructor.
    return m_defaults ? *m_defaults : UserDefaults::standard();
}
