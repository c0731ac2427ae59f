#pragma once

#include "Chat/ChatViewModel.h"
#include "Core/ProfileStore.h"
#include "Fleet/FleetScanService.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

// What the fleet's brain overlay shows: the fleet (the profile's snapshot,
// else the scan service's last one, else none), the chat's state and
// thoughts, the page's load failure and the re-scan. Services left unset are
// taken from the QML environment when the model is built there.
class OpenBrainModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY servicesChanged)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY servicesChanged)
    Q_PROPERTY(FleetScanService *fleetScan READ fleetScan WRITE setFleetScan NOTIFY servicesChanged)
    Q_PROPERTY(QString fleetJSON READ fleetJSON NOTIFY changed)
    Q_PROPERTY(bool thinking READ thinking NOTIFY changed)
    Q_PROPERTY(QString thoughtsJSON READ thoughtsJSON NOTIFY changed)
    Q_PROPERTY(bool rescanning READ rescanning NOTIFY rescanningChanged)
    // A re-scan may start: there is a scan service and none runs.
    Q_PROPERTY(bool canRescan READ canRescan NOTIFY rescanningChanged)
    // The page's load failure; empty for none.
    Q_PROPERTY(QString brainLoadError READ brainLoadError WRITE setBrainLoadError NOTIFY brainLoadErrorChanged)

public:
    explicit OpenBrainModel(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ProfileStore *profileStore() const { return m_profileStore; }
    void setProfileStore(ProfileStore *store);
    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    FleetScanService *fleetScan() const { return m_fleetScan; }
    void setFleetScan(FleetScanService *scan);

    // The first of the profile's snapshot, the scan's last one and the empty
    // snapshot, as the brain pages read a fleet.
    static QString fleetJSON(const ProfileStore *store, const FleetScanService *scan);
    QString fleetJSON() const { return m_fleetJSON; }
    bool thinking() const { return m_thinking; }
    QString thoughtsJSON() const { return m_thoughtsJSON; }
    bool rescanning() const { return m_rescanning; }
    bool canRescan() const { return m_fleetScan && !m_rescanning; }
    QString brainLoadError() const { return m_brainLoadError; }
    void setBrainLoadError(const QString &error);

    // Scans again and records the result in the profile; one at a time.
    Q_INVOKABLE void rescan();
    // The overlay's back pill and Escape.
    Q_INVOKABLE void close() { emit closeRequested(); }

signals:
    void servicesChanged();
    void changed();
    void rescanningChanged();
    void brainLoadErrorChanged();
    void closeRequested();

private slots:
    void recompute();

private:
    void setRescanning(bool rescanning);
    void relink();

    QPointer<ProfileStore> m_profileStore;
    QPointer<ChatViewModel> m_chat;
    QPointer<FleetScanService> m_fleetScan;
    QList<QMetaObject::Connection> m_links;
    QString m_fleetJSON = QStringLiteral("[]");
    bool m_thinking = false;
    QString m_thoughtsJSON = QStringLiteral("[]");
    bool m_rescanning = false;
    QString m_brainLoadError;
};
