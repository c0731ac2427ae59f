#pragma once

#include "Core/LLM.h"
#include "Fleet/Substrate.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <optional>

class HardwareProfiler;
class SubstrateProfiler;

// Decides where a piece of work should run, among the caller's candidate
// hosts and on which compute unit, and keeps a short log of what it handed
// out for the hardware diagram's chips. Nothing in the studio asks it yet,
// so in use its log stays empty.
class HostRoleCoordinator : public QObject
{
    Q_OBJECT
    // Newest first: maps of "host", "substrate", "workload", "rationale", "ts".
    Q_PROPERTY(QVariantList recentAssignments READ recentAssignmentsList NOTIFY recentAssignmentsChanged)
public:
    struct Assignment
    {
        QUuid id;
        LLMHost host;
        Substrate substrate = Substrate::cpu;
        WorkloadShape workload = WorkloadShape::general;
        QDateTime ts;
        QString rationale;
        friend bool operator==(const Assignment &, const Assignment &) = default;
    };

    static constexpr int logLimit = 50;

    explicit HostRoleCoordinator(QObject *parent = nullptr);

    void attach(HardwareProfiler *hardware, SubstrateProfiler *substrates);

    QList<Assignment> recentAssignments() const { return m_recent; }
    // Where the work would go; records nothing. None without both links, a
    // usable candidate or a matching rule.
    std::optional<Assignment> pickHost(WorkloadShape workload, const QList<LLMHost> &candidateHosts,
                                       std::optional<double> modelSizeGB = std::nullopt) const;
    // As pickHost, and records what it hands out.
    std::optional<Assignment> assign(WorkloadShape workload, const QList<LLMHost> &candidateHosts,
                                     std::optional<double> modelSizeGB = std::nullopt);
    // Puts the assignment first and keeps the newest `logLimit`.
    void record(const Assignment &assignment);

signals:
    void recentAssignmentsChanged();

private:
    struct Candidate
    {
        LLMHost host;
        QSet<Substrate> offered;
    };
    QList<Candidate> candidates(const QList<LLMHost> &hosts) const;
    std::optional<Assignment> rule(WorkloadShape workload, const QList<Candidate> &candidates,
                                   std::optional<double> modelSizeGB) const;
    QVariantList recentAssignmentsList() const;

    QPointer<HardwareProfiler> m_hardware;
    QPointer<SubstrateProfiler> m_substrates;
    QList<Assignment> m_recent;
};
