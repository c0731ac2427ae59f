#pragma once

#include "SetupViewModel.h"

#include "Adapters/InstallRecord.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>


class AdapterInstallerService;
class AdapterUpdateService;
class ProfileStore;

// The adapter updates card's texts, from the services' published values alone.
namespace AdapterUpdatesText {

struct Status
{
    // "installing", "checking", "error", "installed", or empty for no row.
    QString kind;
    QString text;
    friend bool operator==(const Status &, const Status &) = default;
};
// The first case that holds: an install, a check, an error, this session's installs.
Status status(bool installing, bool checking, const QString &currentInstall, const QString &lastError,
              qsizetype installedThisSession);

// An invalid `lastCheck` is no check yet.
QString checkLine(const QDateTime &lastCheck, const QDateTime &now);

struct InstalledRow
{
    QString modelName;
    QString when;
    friend bool operator==(const InstalledRow &, const InstalledRow &) = default;
};
inline constexpr int shownRecords = 8;
// The last eight records, oldest first.
QList<InstalledRow> installedRows(const QList<InstallRecord> &records, const QDateTime &now);
// "(+3 older)" when more records exist than are shown; empty otherwise.
QString olderLine(qsizetype recordCount);

// The picker's options in order, and the one showing `minutes` (-1 for none).
const QList<int> &intervalOptions();
int intervalIndex(qint64 minutes);

bool canSaveManifest(const QString &draft);

} // namespace AdapterUpdatesText

// The adapter updates card's view of the profile, the update service and the
// installer, and its actions: each writes the profile first, then tells the
// service. The URL editor's draft and open state are the page's.
class AdapterUpdatesCardModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SetupViewModel *page READ page WRITE setPage NOTIFY sourcesChanged)
    Q_PROPERTY(QObject *updates READ updates WRITE setUpdates NOTIFY sourcesChanged)
    Q_PROPERTY(QObject *installer READ installer WRITE setInstaller NOTIFY sourcesChanged)
    Q_PROPERTY(QObject *profileStore READ profileStore WRITE setProfileStore NOTIFY sourcesChanged)
    Q_PROPERTY(bool available READ available NOTIFY sourcesChanged)
    // What the profile holds: on, 15 and no address without one.
    Q_PROPERTY(bool updatesEnabled READ updatesEnabled NOTIFY shownChanged)
    Q_PROPERTY(int intervalIndex READ intervalIndex NOTIFY shownChanged)
    Q_PROPERTY(QString manifestURL READ manifestURL NOTIFY shownChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY shownChanged)
    Q_PROPERTY(QString checkLine READ checkLine NOTIFY shownChanged)
    Q_PROPERTY(bool checkDisabled READ checkDisabled NOTIFY shownChanged)
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY shownChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY shownChanged)
    // One map per shown record: "modelName", "when".
    Q_PROPERTY(QVariantList installedRows READ installedRows NOTIFY shownChanged)
    Q_PROPERTY(QString olderLine READ olderLine NOTIFY shownChanged)

public:
    explicit AdapterUpdatesCardModel(QObject *parent = nullptr);

    SetupViewModel *page() const { return m_page; }
    void setPage(SetupViewModel *page);
    QObject *updates() const;
    void setUpdates(QObject *updates);
    QObject *installer() const;
    void setInstaller(QObject *installer);
    QObject *profileStore() const;
    void setProfileStore(QObject *store);
    bool available() const;

    bool updatesEnabled() const;
    qint64 intervalMinutes() const;
    int intervalIndex() const { return AdapterUpdatesText::intervalIndex(intervalMinutes()); }
    QString manifestURL() const;
    bool canSave() const;
    QString checkLine() const;
    bool checkDisabled() const;
    AdapterUpdatesText::Status status() const;
    QString statusKind() const { return status().kind; }
    QString statusText() const { return status().text; }
    QVariantList installedRows() const;
    QString olderLine() const;

    Q_INVOKABLE void setUpdatesEnabled(bool on);
    Q_INVOKABLE void chooseInterval(int index);
    // "Change" fills the draft from the shown address and opens the editor;
    // "Cancel" closes it.
    Q_INVOKABLE void toggleEditor();
    // Stores the draft, closes the editor and starts one check.
    Q_INVOKABLE void save();
    Q_INVOKABLE void checkNow();

signals:
    void sourcesChanged();
    void shownChanged();

private:
    QPointer<SetupViewModel> m_page;
    QPointer<AdapterUpdateService> m_updates;
    QPointer<AdapterInstallerService> m_installer;
    QPointer<ProfileStore> m_profileStore;
};
