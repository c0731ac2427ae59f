#pragma once

#include "Cast/CastPage.h"
#include "Core/ProfileStore.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>

// What CastPage.qml does: the cast it shows and the tier of its cards, read
// from the published profile; the soul sheet's flag; and Continue, which
// marks the cast introduction seen and saves the profile. The onboarding flow
// moves on by itself once it sees the flag. A page that is given no store
// finds the studio's.
class CastPageController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY profileStoreChanged)
    // The soul dashboard's drift service, the studio's own.
    Q_PROPERTY(QObject *driftBridge READ driftBridge NOTIFY profileStoreChanged)
    // CastPage::CastDef values, in table order, and their ids.
    Q_PROPERTY(QVariantList casts READ casts CONSTANT)
    Q_PROPERTY(QStringList castIDs READ castIDs CONSTANT)
    Q_PROPERTY(int brainTier READ brainTier NOTIFY brainTierChanged)
    Q_PROPERTY(bool soulSheetOpen READ soulSheetOpen WRITE setSoulSheetOpen NOTIFY soulSheetOpenChanged)
public:
    explicit CastPageController(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ProfileStore *profileStore() const { return m_store; }
    void setProfileStore(ProfileStore *store);
    QObject *driftBridge() const { return m_driftBridge; }
    QVariantList casts() const;
    QStringList castIDs() const;
    int brainTier() const;
    bool soulSheetOpen() const { return m_soulSheetOpen; }
    void setSoulSheetOpen(bool open);

    // Marks the cast introduction seen, in place, and saves the profile; the
    // save runs also without a profile, when it does nothing.
    Q_INVOKABLE void continueIntro();

signals:
    void profileStoreChanged();
    void brainTierChanged();
    void soulSheetOpenChanged();

private:
    QPointer<ProfileStore> m_store;
    QPointer<QObject> m_driftBridge;
    QMetaObject::Connection m_storeConnection;
    bool m_soulSheetOpen = false;
};
