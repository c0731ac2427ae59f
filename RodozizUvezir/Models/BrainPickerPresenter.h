#pragma once

#include "BrainDownloadManager.h"
#include "BrainOption.h"
#include "SystemCapability.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// One option card of the brain picker, as the screen shows it.
struct BrainPickerCard
{
    // A small state chip; `role` names its colour: accent, recommended,
    // installed, secondary or warning.
    struct Chip
    {
        QString text;
        QString role;
        friend bool operator==(const Chip &, const Chip &) = default;
    };
    struct Badge
    {
        QString label;
        QString icon;
        friend bool operator==(const Badge &, const Badge &) = default;
    };

    BrainOption option;
    QString sign;
    bool isActive = false;
    bool isRecommended = false;
    bool installed = false;
    QList<Chip> chips;
    QList<Badge> badges;
    // A running download of the selected tier: its bar and latest status line.
    std::optional<double> progress;
    std::optional<QString> statusLine;
    // "⚠️ <error>" while this tier is the selection and the agent has an error.
    std::optional<QString> errorLine;
    QString buttonText;
    bool buttonEnabled = true;

    QStringList chipTexts() const;
    QStringList badgeLabels() const;
    QVariantMap toVariantMap() const;
};

// What the brain picker shows for one agent: a measurement of this machine
// taken when the presenter is made, the four option cards and the active
// tier, rebuilt whenever the download manager's maps change.
class BrainPickerPresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    Q_PROPERTY(BrainDownloadManager *manager READ manager WRITE setManager NOTIFY managerChanged)
    Q_PROPERTY(QString title READ title NOTIFY agentIDChanged)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString machineLine READ machineLine NOTIFY machineLineChanged)
    Q_PROPERTY(QVariantList cards READ cardsForScreens NOTIFY cardsChanged)
    Q_PROPERTY(QString activeTierName READ activeTierName NOTIFY cardsChanged)

public:
    explicit BrainPickerPresenter(QObject *parent = nullptr);

    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);
    BrainDownloadManager *manager() const { return m_manager; }
    void setManager(BrainDownloadManager *manager);
    // Replaces the measurement taken at creation.
    void setCapability(const SystemCapability &capability);
    const SystemCapability &capability() const { return m_capability; }

    // "<name>'s brain"
    QString title() const;
    QString subtitle() const;
    QString machineLine() const { return m_capability.summary(); }
    BrainOption::Tier activeTier() const;
    // The footer's own name for the active tier.
    QString activeTierName() const;
    QList<BrainPickerCard> cards() const;
    QVariantList cardsForScreens() const;

    // Chooses the option of that card (0 cloud … 3 bundled) through the manager.
    Q_INVOKABLE void choose(int index);

    // "8.9 GB" from a billion bytes up, "500 MB" below.
    static QString byteLabel(qint64 bytes);
    static QString tierSign(BrainOption::Tier tier);
    static QString footerName(BrainOption::Tier tier);

signals:
    void agentIDChanged();
    void managerChanged();
    void machineLineChanged();
    void cardsChanged();

private:
    BrainPickerCard makeCard(const BrainOption &option, BrainOption::Tier activeTier,
                             BrainOption::Tier recommendedTier) const;

    QString m_agentID;
    QPointer<BrainDownloadManager> m_manager;
    SystemCapability m_capability;
};
