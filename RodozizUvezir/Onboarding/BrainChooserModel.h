#pragma once

#include "Core/ProfileStore.h"
#include "Fleet/HardwareProfiler.h"
#include "Models/InstallProgress.h"
#include "Models/ModelCatalogService.h"
#include "Models/ModelInstallerService.h"
#include "Models/OllamaCatalogService.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The brain chooser's rules: what the picker offers for this machine's
// memory, the state of the one install the screen follows, and the ways out
// (a stored choice or a skip). The screen only draws this. Services left
// unset are taken from the QML environment when the model is built there;
// any of them may be missing.
class BrainChooserModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY servicesChanged)
    Q_PROPERTY(ModelCatalogService *modelCatalog READ modelCatalog WRITE setModelCatalog NOTIFY servicesChanged)
    Q_PROPERTY(ModelInstallerService *modelInstaller READ modelInstaller WRITE setModelInstaller NOTIFY servicesChanged)
    Q_PROPERTY(HardwareProfiler *hardware READ hardware WRITE setHardware NOTIFY servicesChanged)
    // What this machine's model server already has.
    Q_PROPERTY(OllamaCatalogService *ollamaCatalog READ ollamaCatalog WRITE setOllamaCatalog NOTIFY servicesChanged)

    // "picker" or "installing"; the four values below belong to the latter.
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString modelID READ modelID NOTIFY phaseChanged)
    Q_PROPERTY(int tier READ tier NOTIFY phaseChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY phaseChanged)
    Q_PROPERTY(double sizeGB READ sizeGB NOTIFY phaseChanged)
    Q_PROPERTY(bool didHardwareProbe READ didHardwareProbe NOTIFY didHardwareProbeChanged)

    // The picker.
    Q_PROPERTY(int memoryFigure READ memoryFigure NOTIFY pickerChanged)
    Q_PROPERTY(bool hasBudget READ hasBudget NOTIFY pickerChanged)
    Q_PROPERTY(QString hardwareSummary READ hardwareSummary NOTIFY pickerChanged)
    // One map per card, left to right: label, primary, buttonText, modelID,
    // displayName, blurb, summary, tierIndex, installed (the server already
    // has it: no download, the button goes on with it) and note.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY pickerChanged)
    Q_PROPERTY(bool catalogEmpty READ catalogEmpty NOTIFY pickerChanged)
    Q_PROPERTY(bool ollamaAvailable READ ollamaAvailable NOTIFY ollamaAvailableChanged)
    // "Hardware probed 2 minutes ago"; empty before the first probe.
    Q_PROPERTY(QString lastProbeText READ lastProbeText NOTIFY lastProbeTextChanged)

    // The installing card, from the installer's record of the phase's model.
    // "none" before there is a record, else the state's name.
    Q_PROPERTY(QString installState READ installState NOTIFY progressChanged)
    Q_PROPERTY(QString stateLabel READ stateLabel NOTIFY progressChanged)
    Q_PROPERTY(double percent READ percent NOTIFY progressChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY progressChanged)
    Q_PROPERTY(QString bytesLine READ bytesLine NOTIFY progressChanged)
    // Empty when there is none.
    Q_PROPERTY(QString lastLogLine READ lastLogLine NOTIFY progressChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY progressChanged)
    // The install failed because the `ollama` program is not on this
    // machine: every brain would fail the same way.
    Q_PROPERTY(bool programMissing READ programMissing NOTIFY progressChanged)
    // This machine's own models, cloud relays left out.
    Q_PROPERTY(int serverModelCount READ serverModelCount NOTIFY pickerChanged)

public:
    using Clock = std::function<QDateTime()>;
    using UrlOpener = std::function<void(const QUrl &url)>;

    struct Installing
    {
        QString modelID;
        qint64 tier = 0;
        QString displayName;
        double sizeGB = 0;
        friend bool operator==(const Installing &, const Installing &) = default;
    };

    static constexpr int fallbackMemoryGB = 16;
    static constexpr int storeDelayMs = 600;
    static constexpr qsizetype failureMessageLimit = 200;
    // A log line longer than this keeps its two ends; the screen elides it anyway.
    static constexpr qsizetype logLineLimit = 400;

    explicit BrainChooserModel(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ProfileStore *profileStore() const { return m_store; }
    ModelCatalogService *modelCatalog() const { return m_catalog; }
    ModelInstallerService *modelInstaller() const { return m_installer; }
    HardwareProfiler *hardware() const { return m_hardware; }
    OllamaCatalogService *ollamaCatalog() const { return m_ollamaCatalog; }
    void setProfileStore(ProfileStore *store);
    void setModelCatalog(ModelCatalogService *catalog);
    void setModelInstaller(ModelInstallerService *installer);
    void setHardware(HardwareProfiler *hardware);
    void setOllamaCatalog(OllamaCatalogService *catalog);

    // Seams: what "now" is, and how a web page is opened.
    void setClock(Clock clock);
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }

    const std::optional<Installing> &installing() const { return m_installing; }
    QString phase() const;
    QString modelID() const { return m_installing ? m_installing->modelID : QString(); }
    int tier() const { return m_installing ? int(m_installing->tier) : 0; }
    QString displayName() const { return m_installing ? m_installing->displayName : QString(); }
    double sizeGB() const { return m_installing ? m_installing->sizeGB : 0; }
    bool didHardwareProbe() const { return m_didHardwareProbe; }

    std::optional<qint64> macMemoryGB() const;
    bool hasBudget() const { return macMemoryGB().has_value(); }
    int memoryFigure() const;
    QString hardwareSummary() const;
    std::optional<BrainRecommendation> recommendation() const;
    QVariantList cards() const;
    bool catalogEmpty() const { return !recommendation(); }
    bool ollamaAvailable() const { return m_installer && m_installer->ollamaAvailable(); }
    QString lastProbeText() const;

    std::optional<InstallProgress> progress() const;
    QString installState() const;
    QString stateLabel() const;
    double percent() const;
    QString percentText() const;
    QString bytesLine() const;
    QString lastLogLine() const;
    QString failureMessage() const;
    bool programMissing() const;
    QStringList serverModels() const;
    int serverModelCount() const { return int(serverModels().size()); }
    bool serverHas(const QString &modelID) const;

    // The screen came into view: the hardware once per screen, then Ollama.
    Q_INVOKABLE void appeared();
    // The card at that index of `cards`; another index does nothing. A
    // starter the server already has is chosen at once, with no download.
    Q_INVOKABLE void selectStarter(int cardIndex);
    void selectStarter(const BrainStarter &starter);
    // Without the `ollama` program: go on with what the server already has.
    Q_INVOKABLE void continueWithServerModels();
    Q_INVOKABLE void cancelInstall();
    Q_INVOKABLE void pickAgain();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void openOllamaDownload();
    // The success pill is on screen: the choice is stored a moment later,
    // once per install phase, whatever the screen does meanwhile.
    Q_INVOKABLE void pillShown();

signals:
    void servicesChanged();
    void phaseChanged();
    void didHardwareProbeChanged();
    void pickerChanged();
    void ollamaAvailableChanged();
    void lastProbeTextChanged();
    void progressChanged();

private:
    QCoro::Task<> probe();
    void setPhase(std::optional<Installing> installing);
    void progressMoved();
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

    QPointer<ProfileStore> m_store;
    QPointer<ModelCatalogService> m_catalog;
    QPointer<ModelInstallerService> m_installer;
    QPointer<HardwareProfiler> m_hardware;
    QList<QMetaObject::Connection> m_catalogLinks;
    QList<QMetaObject::Connection> m_installerLinks;
    QList<QMetaObject::Connection> m_hardwareLinks;
    QPointer<OllamaCatalogService> m_ollamaCatalog;
    QList<QMetaObject::Connection> m_ollamaLinks;

    std::optional<Installing> m_installing;
    bool m_didHardwareProbe = false;
    bool m_hardwareProbeStarted = false;
    bool m_storeArmed = false;
    // A burst of output lines redraws the card once.
    bool m_progressPending = false;
    Clock m_clock;
    UrlOpener m_urlOpener;
    // The relative time of the last probe moves on by itself.
    QTimer m_probeTextTick;
};

// The installing card's rules, alone.
namespace BrainInstallText {
// The status line for the installer's record; "Preparing…" for none.
QString stateLabel(const std::optional<InstallProgress> &progress);
// 0 to 100.
double percentFor(const std::optional<InstallProgress> &progress);
// "1.7 GB of 4.7 GB".
QString formatBytesLine(double percent, double sizeGB);
// "43%": the percent to the nearest whole number, halves away from zero.
QString percentText(double percent);
} // namespace BrainInstallText
