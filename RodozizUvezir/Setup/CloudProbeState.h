#pragma once

#include <QMetaType>
#include <QString>

// The outcome of the free lane's last cloud probe on one presentation of the
// setup page. Two states are equal when their case and payload are.
class CloudProbeState
{
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString model MEMBER model)
    Q_PROPERTY(int latencyMs MEMBER latencyMs)
    Q_PROPERTY(QString detail MEMBER detail)
public:
    // skipped: Local only is on, so nothing was sent.
    enum class Kind { ok, authBroken, unreachable, unknown, probing, skipped };
    Q_ENUM(Kind)

    Kind kind = Kind::unknown;
    QString model;     // ok
    int latencyMs = 0; // ok
    QString detail;    // authBroken, unreachable

    friend bool operator==(const CloudProbeState &, const CloudProbeState &) = default;
};

Q_DECLARE_METATYPE(CloudProbeState)
