/*
 * Holds the state of a local full-duplex voice server. It keeps the server address from Endpoints,
 * probes that address with an HTTP GET that counts as up only on status 200, builds the pill label
 * from the chat object's targetAgent property, and decides which URLs a web view may open and
 * which origins get the microphone. The chat object is looked up in the QML environment at
 * componentComplete unless one was set before. Its targetAgent notify signal is forwarded as
 * chatChanged, so bindings on pillText refresh.
 */
#include "MoshiVoiceState.h"

#include "Core/QmlEnvironment.h"
#include "Platform/Endpoints.h"
#include "Platform/Network.h"

#include <QMetaProperty>
#include <QNetworkReply>
#include <QNetworkRequest>

MoshiVoiceState::MoshiVoiceState(QObject *parent)
    : QObject(parent)
    , m_serverUrl(QUrl(Endpoints::value(Endpoints::fullDuplexVoice), QUrl::StrictMode))
    , m_network(Net::makeManager(this))
{
}

void MoshiVoiceState::componentComplete()
{
    if (!m_chat)
        setChat(QmlEnvironment::lookupObject(this, "ChatViewModel"));
}

void MoshiVoiceState::setChat(QObject *chat)
{
    if (m_chat == chat)
        return;
    // The forwarding from the previous chat object is cut before the new one is linked.
    disconnect(m_chatLink);
    m_chat = chat;
    if (chat) {
        const QMetaObject *meta = chat->metaObject();
        const int index = meta->indexOfProperty("targetAgent");
        // The connection is made through the meta-object because the chat is only a QObject here.
        // If targetAgent has no notify signal, a change of agent does not refresh pillText.
        if (index >= 0 && meta->property(index).hasNotifySignal())
            m_chatLink = connect(chat, meta->property(index).notifySignal(), this,
                                 metaObject()->method(metaObject()->indexOfSignal("chatChanged()")));
    }
    emit chatChanged();
}

QString MoshiVoiceState::pillText() const
{
    const QString target = m_chat ? m_chat->property("targetAgent").toString() : QString();
    // Every word capitalised, the rest lower case, as the agent tables do for unknown ids.
    QString name;
    bool wordStart = true;
    for (const QChar c : target) {
        const bool separator = c.isSpace();
        // Example: "ui designer" becomes "Ui Designer" and "DESIGNER" becomes "Designer"; only
        // whitespace starts a new word.
        name += separator ? c : wordStart ? c.toUpper() : c.toLower();
        wordStart = separator;
    }
    return name + QStringLiteral(" · Moshi (local)");
}

void MoshiVoiceState::check()
{
    // statusChanged is emitted here only when checking turns on, so a repeated check does not
    // signal twice.
    if (!m_checking) {
        m_checking = true;
        emit statusChanged();
    }
    const bool usable = m_serverUrl.isValid() && !m_serverUrl.isRelative() && !m_serverUrl.host().isEmpty()
                        && (m_serverUrl.scheme() == QStringLiteral("http") || m_serverUrl.scheme() == QStringLiteral("https"));
    if (!usable) {
        finishProbe(false);
        return;
    }
    QNetworkRequest request(m_serverUrl);
    request.setTransferTimeout(probeTimeoutMs);
    // Redirects are not followed, so a 3xx status counts as down.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    // The status decides; the body, however long, is not waited for.
    auto decided = std::make_shared<bool>(false);
    const auto decide = [this, reply, decided] {
        if (*decided)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The probe waits until the headers carry a status. A reply that finishes with no status,
        // as after a network error, counts as down.
        if (!status.isValid() && !reply->isFinished())
            return;
        *decided = true;
        finishProbe(status.isValid() && status.toInt() == 200);
        // Aborting skips the body; the finished signal that follows then deletes the reply, and
        // decide returns early.
        if (!reply->isFinished())
            reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, decide);
    connect(reply, &QNetworkReply::finished, this, [reply, decide] {
        decide();
        reply->deleteLater();
    });
}

void MoshiVoiceState::finishProbe(bool up)
{
    m_serverUp = up;
    m_checking = false;
    emit statusChanged();
}

int MoshiVoiceState::configuredPort() const
{
    // This is the URL's explicit port, otherwise defaultPort.
    return m_serverUrl.port(defaultPort);
}

bool MoshiVoiceState::isLocalMoshi(const std::optional<QString> &host, const std::optional<QString> &scheme,
                                   std::optional<int> port, int configuredPort)
{
    return host && (*host == QStringLiteral("localhost") || *host == QStringLiteral("127.0.0.1")) && scheme
           && *scheme == QStringLiteral("http") && port && *port == configuredPort;
}

namespace {

std::optional<QString> present(const QString &text)
{
    // An empty host or scheme becomes nullopt, which isLocalMoshi refuses.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

bool MoshiVoiceState::allowsNavigation(const QUrl &url) const
{
    // Hosts of parsed addresses are already in their canonical lower case.
    return isLocalMoshi(present(url.host(QUrl::FullyDecoded)), present(url.scheme()),
                        url.port() < 0 ? std::nullopt : std::optional<int>(url.port()), configuredPort());
}

bool MoshiVoiceState::grantsMicrophone(const QUrl &origin) const
{
    return allowsNavigation(origin);
}
