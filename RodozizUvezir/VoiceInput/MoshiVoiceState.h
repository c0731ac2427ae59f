#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// The full-duplex voice overlay's state: whether the local voice server
// answers, and which pages and devices its web view may use. Only the
// configured server (the endpoint table's fullDuplexVoice, http on
// "localhost" or "127.0.0.1" with an explicit port) is ever shown or heard.
class MoshiVoiceState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool serverUp READ serverUp NOTIFY statusChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY statusChanged)
    Q_PROPERTY(QUrl serverUrl READ serverUrl CONSTANT)
    // The chat engine, read for its "targetAgent".
    Q_PROPERTY(QObject *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(QString pillText READ pillText NOTIFY chatChanged)
    // The overlay's near-black backdrop.
    Q_PROPERTY(QColor background READ background CONSTANT)
public:
    static constexpr int probeTimeoutMs = 3000;
    static constexpr int defaultPort = 8998;

    explicit MoshiVoiceState(QObject *parent = nullptr);

    bool serverUp() const { return m_serverUp; }
    bool checking() const { return m_checking; }
    QUrl serverUrl() const { return m_serverUrl; }
    QObject *chat() const { return m_chat; }
    void setChat(QObject *chat);
    QString pillText() const;
    static QColor background() { return QColor::fromRgbF(0.016f, 0.024f, 0.047f); }

    // One GET of the server's address; serverUp only for status 200.
    Q_INVOKABLE void check();
    // Whether the web view may go to `url` (the first load included).
    Q_INVOKABLE bool allowsNavigation(const QUrl &url) const;
    // Whether a page of `origin` gets the microphone; every other device and
    // permission is refused.
    Q_INVOKABLE bool grantsMicrophone(const QUrl &origin) const;

    static bool isLocalMoshi(const std::optional<QString> &host, const std::optional<QString> &scheme,
                             std::optional<int> port, int configuredPort = defaultPort);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void statusChanged();
    void chatChanged();

private:
    void finishProbe(bool up);
    int configuredPort() const;

    QUrl m_serverUrl;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QObject> m_chat;
    QMetaObject::Connection m_chatLink;
    bool m_serverUp = false;
    bool m_checking = true;
};
