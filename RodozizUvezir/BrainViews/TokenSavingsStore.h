#pragma once

#include "BrainViews/TokenSavingsSnapshot.h"

#include <QObject>
#include <QString>

// The holder of the token-savings card's value and status text. Nothing in
// the studio fills it yet; `started` is its owner's own note and is not
// published.
class TokenSavingsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TokenSavingsSnapshot snapshot READ snapshot WRITE setSnapshot NOTIFY snapshotChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
public:
    using QObject::QObject;

    const TokenSavingsSnapshot &snapshot() const { return m_snapshot; }
    void setSnapshot(const TokenSavingsSnapshot &snapshot);
    const QString &status() const { return m_status; }
    void setStatus(const QString &status);
    bool started() const { return m_started; }
    void setStarted(bool started) { m_started = started; }

signals:
    void snapshotChanged();
    void statusChanged();

private:
    TokenSavingsSnapshot m_snapshot;
    QString m_status;
    bool m_started = false;
};
