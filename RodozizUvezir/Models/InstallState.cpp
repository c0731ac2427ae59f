/*
 * Gives an install state its text forms for display and diagnostics, plus the test for whether an
 * install has finished.
 */
#include "InstallState.h"

QString InstallState::name() const
{
    switch (m_kind) {
    case Kind::Idle: return QStringLiteral("idle");
    case Kind::Probing: return QStringLiteral("probing");
    case Kind::Downloading: return QStringLiteral("downloading");
    case Kind::Verifying: return QStringLiteral("verifying");
    case Kind::Complete: return QStringLiteral("complete");
    case Kind::Failed: return QStringLiteral("failed");
    case Kind::Cancelled: return QStringLiteral("cancelled");
    }
    // Reached only for a Kind value outside the enumerators, such as one made by a cast, and then
    // the name is empty.
    return {};
}

bool InstallState::isFinished() const
{
    return m_kind == Kind::Complete || m_kind == Kind::Failed || m_kind == Kind::Cancelled;
}

QString InstallState::toString() const
{
    // QString::arg formats the percent with the shortest form, so 45.0 prints as "45" and 45.5 as
    // "45.5".
    if (m_kind == Kind::Downloading)
        return QStringLiteral("downloading(%1)").arg(m_percent);
    if (m_kind == Kind::Failed)
        return QStringLiteral("failed(%1)").arg(m_message);
    return name();
}
