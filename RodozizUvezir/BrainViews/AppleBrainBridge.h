#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

// Feeds the Apple brain page: each distinct fragment is thought once, in
// order, once the page has loaded; every update while the brain thinks or
// speaks sends a pulse.
class AppleBrainBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString thoughts READ thoughts WRITE setThoughts NOTIFY thoughtsChanged)
    Q_PROPERTY(bool isThinking READ isThinking WRITE setThinking NOTIFY isThinkingChanged)
    Q_PROPERTY(bool isSpeaking READ isSpeaking WRITE setSpeaking NOTIFY isSpeakingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // The page's file, so files beside it load too; empty without one.
    Q_PROPERTY(QUrl pageUrl READ pageUrl CONSTANT)

public:
    explicit AppleBrainBridge(QObject *parent = nullptr);

    QString thoughts() const { return m_thoughts; }
    void setThoughts(const QString &json);
    bool isThinking() const { return m_thinking; }
    void setThinking(bool thinking);
    bool isSpeaking() const { return m_speaking; }
    void setSpeaking(bool speaking);
    bool loaded() const { return m_loaded; }
    QUrl pageUrl() const { return m_pageUrl; }

    static QUrl bundledURL();

    Q_INVOKABLE void pageLoaded();
    Q_INVOKABLE void pageLost();
    void pushThoughts(const QString &json);

signals:
    void thoughtsChanged();
    void isThinkingChanged();
    void isSpeakingChanged();
    void loadedChanged();
    void script(const QString &source);

private:
    void scheduleUpdate();
    void update();

    QString m_thoughts;
    bool m_thinking = false;
    bool m_speaking = false;
    bool m_loaded = false;
    bool m_updateScheduled = false;
    QUrl m_pageUrl;
    QString m_lastThoughts;
    // The texts themselves, not their hashes: two distinct thoughts never collide.
    QSet<QString> m_sent;
};
