#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>

class MeetingService;

// The header's dialogue chip: shown while a timed two-agent dialogue runs,
// with its countdown; a click stops the dialogue early. The meeting service
// is taken from the QML environment when left unset; without one the chip
// never shows.
class SustainedDialogueChip : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(MeetingService *meeting READ meeting WRITE setMeeting NOTIFY meetingChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY looksChanged)
    Q_PROPERTY(QString countdown READ countdown NOTIFY looksChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY looksChanged)
public:
    explicit SustainedDialogueChip(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    MeetingService *meeting() const { return m_meeting; }
    void setMeeting(MeetingService *meeting);

    bool shown() const;
    QString countdown() const;
    QString tooltip() const;

    // "m:ss" of whole minutes and the seconds left over ("60:00" for an hour).
    static QString dialogueCountdown(qint64 secondsRemaining);
    static QString dialogueTooltip(const QStringList &participants, int capturedTurns);

    Q_INVOKABLE void stop();

signals:
    void meetingChanged();
    void looksChanged();

private:
    QPointer<MeetingService> m_meeting;
    QList<QMetaObject::Connection> m_meetingConnections;
};
