#pragma once

#include "Core/ProfileStore.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>

// The persona picker's rows and its one action: every press, the skip link
// included, is exactly one setPersona on the store. A store left unset is
// taken from the QML environment when the model is built there.
class PersonaPickerModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY profileStoreChanged)
    // One map per persona, in the fixed order: rawValue, displayName, emoji, subtitle.
    Q_PROPERTY(QVariantList personas READ personas CONSTANT)
    // "DAZEROR · STEP 2 OF 7": where this screen stands among the first-run screens.
    Q_PROPERTY(QString stepCaption READ stepCaption CONSTANT)

public:
    explicit PersonaPickerModel(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ProfileStore *profileStore() const { return m_store; }
    void setProfileStore(ProfileStore *store);
    QVariantList personas() const;
    static QString stepCaption();

    // An unknown raw value picks nothing.
    Q_INVOKABLE void pick(const QString &rawValue);
    // The same as picking the power user.
    Q_INVOKABLE void skip();

signals:
    void profileStoreChanged();

private:
    QPointer<ProfileStore> m_store;
};
