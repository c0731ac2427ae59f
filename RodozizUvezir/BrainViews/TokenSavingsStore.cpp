/*
 * Each setter stores and signals only when the value differs, so an equal assignment notifies no
 * one.
 */
#include "BrainViews/TokenSavingsStore.h"

void TokenSavingsStore::setSnapshot(const TokenSavingsSnapshot &snapshot)
{
    if (m_snapshot == snapshot)
        return;
    m_snapshot = snapshot;
    emit snapshotChanged();
}

void TokenSavingsStore::setStatus(const QString &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}
