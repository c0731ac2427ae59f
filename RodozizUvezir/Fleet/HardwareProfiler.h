#pragma once

#include "Core/LLM.h"
#include "Platform/MemoryInfo.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// One place's model memory, compared field by field.
struct HostBudget
{
    Q_GADGET
    Q_PROPERTY(LLMHost host MEMBER host)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(bool reachable MEMBER reachable)
    Q_PROPERTY(double totalGB MEMBER totalGB)
    Q_PROPERTY(double availableGB MEMBER availableGB)
    Q_PROPERTY(bool isGPU MEMBER isGPU)
    Q_PROPERTY(bool isUnified MEMBER isUnified)
public:
    LLMHost host;
    QString displayName;
    bool reachable = false;
    double totalGB = 0;     // GB of 2^30 bytes; unlimited (+inf) in the cloud
    double availableGB = 0; // what models may use there
    bool isGPU = false;     // a discrete GPU with memory of its own
    bool isUnified = false; // CPU and GPU share memory
    friend bool operator==(const HostBudget &, const HostBudget &) = default;
};

// How much model memory each place that can run a model offers: this
// machine, the LAN GPU host and the cloud hosts, one budget each, rebuilt by
// every probe. (The lane runtime's Dazeror::HardwareProfiler is the runtime's
// own machine probe, and another thing.)
class HardwareProfiler : public QObject
{
    Q_OBJECT
    // Budgets by the host's raw value.
    Q_PROPERTY(QVariantMap budgets READ budgetsMap NOTIFY budgetsChanged)
    // Invalid before the first probe.
    Q_PROPERTY(QDateTime lastProbe READ lastProbeValue NOTIFY lastProbeChanged)
    Q_PROPERTY(QString macSummary READ macSummary NOTIFY budgetsChanged)
    // This machine's memory in whole GB; 0 before a probe has measured it.
    Q_PROPERTY(qint64 macMemoryGB READ macMemoryGBValue NOTIFY budgetsChanged)
public:
    using HostBudget = ::HostBudget;
    using Budgets = QHash<LLMHost, HostBudget>;

    // This machine's row: a system machine without unified memory.
    static inline const QString thisMachineName = QStringLiteral("this machine");
    // The LAN GPU host's label names its GPU memory; its address is the
    // endpoint table's.
    static inline const QString lanGPUHostName = QStringLiteral("Dera2 GPU (48 GB)");
    // Why training goes to the LAN GPU host, and the diagram's captions of the
    // three LAN machines: each names its GPU and the private network.
    static inline const QString lanGPUTrainingRationale =
        QStringLiteral("CUDA on Dera2 GPU (48 GB) over the LAN — main training host unavailable");
    static inline const QString dera2Caption = QStringLiteral("48 GB CUDA GPU · LAN");
    static inline const QString zode1Caption = QStringLiteral("CUDA GPU · LAN");
    static inline const QString peer3Caption = QStringLiteral("CUDA GPU · LAN");
    static constexpr double lanGPUTotalGB = 64.0;
    static constexpr double lanGPUAvailableGB = 48.0;
    // Left to the system and the studio itself.
    static constexpr double systemReserveGB = 6.0;
    static constexpr std::chrono::milliseconds hostProbeDeadline{2000};

    // `physicalBytes` stands in for the installed memory (tests).
    explicit HardwareProfiler(QObject *parent = nullptr);
    explicit HardwareProfiler(MemoryInfo::PhysicalBytes physicalBytes, QObject *parent = nullptr);

    virtual Budgets budgets() const { return m_budgets; }
    std::optional<QDateTime> lastProbe() const { return m_lastProbe; }
    // This machine's memory in whole GB, the nearest (halves away from zero),
    // as every screen shows it; none before a probe has measured it.
    std::optional<qint64> macMemoryGB() const;
    static std::optional<qint64> wholeGB(double gigabytes);

    // Rebuilds every budget, then stamps the time. Never fails.
    QCoro::Task<> probe();
    // For views: starts a probe.
    Q_INVOKABLE void reprobe();

    // "10.0 of 16.0 GB available"; "probing…" before the first probe.
    QString macSummary() const;
    // "3.0 of 10.0 GB used · this machine"; empty before the first probe.
    Q_INVOKABLE QString macPillSummary(double usedGB) const;

signals:
    void budgetsChanged();
    void lastProbeChanged();

private:
    HostBudget macBudget() const;
    // The LAN GPU host answers its model list with 200 in time.
    static QCoro::Task<bool> probeHost(QString host, int port);
    QVariantMap budgetsMap() const;
    qint64 macMemoryGBValue() const { return macMemoryGB().value_or(0); }
    QDateTime lastProbeValue() const { return m_lastProbe.value_or(QDateTime()); }

    MemoryInfo::PhysicalBytes m_physicalBytes;
    Budgets m_budgets;
    std::optional<QDateTime> m_lastProbe;
};

