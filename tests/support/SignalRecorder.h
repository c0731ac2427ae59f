#pragma once

#include <QObject>
#include <QStringList>

// Records, in order, the names of every signal an object emits (except
// destroyed and objectNameChanged), so a test can assert exactly which fired.
//     SignalRecorder recorder(&service);
//     ...
//     QCOMPARE(recorder.names(), QStringList({"phaseChanged", "lastErrorChanged"}));
class SignalRecorder : public QObject
{
    Q_OBJECT
public:
    explicit SignalRecorder(QObject *watched);

    QStringList names() const { return m_names; }
    int count(const QString &signalName) const { return int(m_names.count(signalName)); }
    void clear() { m_names.clear(); }

private slots:
    void record();

private:
    QStringList m_names;
};
