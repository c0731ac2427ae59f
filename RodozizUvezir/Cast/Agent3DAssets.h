#pragma once

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>

// Which medium the three-dimensional agent view shows for an agent: its
// glTF model, else its talking-head clip, else its cut-out still, else its
// plain still, else the drawn face. The choice rests on which files exist,
// never on whether they load, and at most one of the three URLs is set.
//
// The overlord always gets its own figure. A process that cannot draw
// Qt Quick 3D skips the model and takes the next medium instead.
//
// Resolved when the view is complete and again on every change of the agent
// or of the 3-D answer.
class Agent3DAssets : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    Q_PROPERTY(bool threeDAvailable READ threeDAvailable WRITE setThreeDAvailable NOTIFY threeDAvailableChanged)
    Q_PROPERTY(QUrl modelURL READ modelURL NOTIFY resolved)
    Q_PROPERTY(QUrl clipURL READ clipURL NOTIFY resolved)
    Q_PROPERTY(QUrl imageURL READ imageURL NOTIFY resolved)
    Q_PROPERTY(Content content READ content NOTIFY resolved)
    // The standard cast's accent for the drawn face; invalid for other ids.
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY resolved)

public:
    enum Content { Overlord, Scene, Clip, Image, DrawnAvatar };
    Q_ENUM(Content)

    struct Found
    {
        QUrl model;
        QUrl clip;
        QUrl image;
    };

    explicit Agent3DAssets(QObject *parent = nullptr);

    static Found resolve(const QString &agentID, bool withModel = true);
    static Content contentFor(const QString &agentID, const Found &found);

    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);
    bool threeDAvailable() const { return m_threeD; }
    void setThreeDAvailable(bool available);
    QUrl modelURL() const { return m_found.model; }
    QUrl clipURL() const { return m_found.clip; }
    QUrl imageURL() const { return m_found.image; }
    Content content() const { return m_content; }
    QColor accentColor() const { return m_accent; }

    // Looks again, as when the view is shown.
    Q_INVOKABLE void refresh();

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

signals:
    void agentIDChanged();
    void threeDAvailableChanged();
    void resolved();

private:
    QString m_agentID;
    bool m_threeD = true;
    bool m_complete = true;
    Found m_found;
    Content m_content = DrawnAvatar;
    QColor m_accent;
};
