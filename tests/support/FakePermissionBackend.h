#pragma once

#include "Platform/PermissionBackend.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <QCoro/QCoroSignal>

#include <memory>

// One waiting step's answer, given once.
class PendingPermissionAnswer : public QObject
{
    Q_OBJECT
signals:
    void given(const QString &word);
};

// A permission backend whose steps answer when the test says so, or at once
// with a word given beforehand. Every call is recorded, by step name
// ("microphone", "speech", "local-network", "photos", "camera").
class FakePermissionBackend : public PermissionBackend
{
public:
    QStringList calls;
    // Steps that answer at once, with these words.
    QMap<QString, QString> answersAtOnce;

    // Every call of `step` that waits now takes `word`; with none waiting the
    // answer goes nowhere. Returns how many took it.
    int answer(const QString &step, const QString &word)
    {
        const QList<std::shared_ptr<PendingPermissionAnswer>> waiting = m_waiting.take(step);
        for (const std::shared_ptr<PendingPermissionAnswer> &pending : waiting)
            emit pending->given(word);
        return int(waiting.size());
    }
    int waiting(const QString &step) const { return int(m_waiting.value(step).size()); }

    QCoro::Task<QString> requestMicrophone() override { return wait(QStringLiteral("microphone")); }
    QCoro::Task<QString> requestSpeech() override { return wait(QStringLiteral("speech")); }
    QCoro::Task<QString> pokeLocalNetwork() override { return wait(QStringLiteral("local-network")); }
    QCoro::Task<QString> requestPhotos() override { return wait(QStringLiteral("photos")); }
    QCoro::Task<QString> requestCamera() override { return wait(QStringLiteral("camera")); }

private:
    QCoro::Task<QString> wait(QString step)
    {
        calls << step;
        if (answersAtOnce.contains(step))
            co_return answersAtOnce.value(step);
        const auto pending = std::make_shared<PendingPermissionAnswer>();
        m_waiting[step].append(pending);
        auto given = qCoro(pending.get(), &PendingPermissionAnswer::given);
        const QString word = co_await given;
        co_return word;
    }

    QHash<QString, QList<std::shared_ptr<PendingPermissionAnswer>>> m_waiting;
};
