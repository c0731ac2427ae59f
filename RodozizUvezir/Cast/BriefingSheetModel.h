#pragma once

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class LoopingClip;

// What the brief's sheet does: plays the brief once with sound, announces its
// end on the notification centre, and asks to be closed a moment after any
// end announcement (its own or another sender's). A close asked for and not
// yet made is dropped when the sheet goes away.
class BriefingSheetModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    // "Zoruviz · today's brief"
    Q_PROPERTY(QString title READ title NOTIFY agentIDChanged)
    // Today in the user's locale and time zone: "Thursday, Dec 10".
    Q_PROPERTY(QString dateText READ dateText CONSTANT)
    // Null until the sheet is shown and again after it has gone.
    Q_PROPERTY(LoopingClip *clip READ clip NOTIFY clipChanged)
    Q_PROPERTY(bool closePending READ closePending NOTIFY closePendingChanged)

public:
    using Clock = std::function<QDateTime()>;

    static constexpr std::chrono::milliseconds defaultCloseDelay = std::chrono::seconds(2);

    explicit BriefingSheetModel(QObject *parent = nullptr);
    ~BriefingSheetModel() override;

    const QString &agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);
    const QUrl &url() const { return m_url; }
    void setUrl(const QUrl &url);
    QString title() const;
    QString dateText() const;
    LoopingClip *clip() const { return m_clip; }
    bool closePending() const { return m_closeTimer.isActive(); }

    // The sheet is shown: a new player for the brief, and the end announcements heard.
    Q_INVOKABLE void appear();
    // The video area is shown or removed.
    Q_INVOKABLE void videoShown();
    Q_INVOKABLE void videoHidden();
    // The sheet has gone: the player is paused and let go, a pending close dropped.
    Q_INVOKABLE void disappear();

    // Seams for tests, process-wide: the clock of the date line, the close delay.
    static void setClock(Clock clock);
    static void setCloseDelay(std::chrono::milliseconds delay);

signals:
    void agentIDChanged();
    void urlChanged();
    void clipChanged();
    void closePendingChanged();
    // Time to close: the dismiss action runs.
    void closeRequested();

private:
    void scheduleClose();

    QString m_agentID;
    QUrl m_url;
    QPointer<LoopingClip> m_clip;
    QMetaObject::Connection m_endObserver;
    QTimer m_closeTimer;
};
