/*
 * Reads the pairing link from whatever server object is set and passes it to the copy or open
 * action, but only when it is non-empty.
 */
#include "MobileInstallActions.h"

#include "Fleet/LinkActions.h"

#include <QUrl>

void MobileInstallActions::setServer(QObject *server)
{
    if (m_server == server)
        return;
    m_server = server;
    emit serverChanged();
}

QString MobileInstallActions::pairingLink() const
{
    // The link is read by property name, so a cleared server gives an empty link.
    return m_server ? m_server->property("pairingLink").toString() : QString();
}

void MobileInstallActions::copyLink() const
{
    if (const QString link = pairingLink(); !link.isEmpty())
        LinkActions::current().copyText(link);
}

void MobileInstallActions::openLink() const
{
    if (const QString link = pairingLink(); !link.isEmpty())
        LinkActions::current().open(QUrl(link));
}
