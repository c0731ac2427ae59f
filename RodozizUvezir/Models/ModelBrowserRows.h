#pragma once

#include "ModelBrowserColumn.h"
#include "ModelBrowserRow.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class LMStudioCatalogService;
class ModelCatalogService;
class ModelInstallerService;
class OllamaCatalogService;

// Everything the model browser shows, decided in one place: the merged and
// ordered rows of the catalog, this machine's Ollama and LM Studio, whether
// each row can be used, its hint and its trailing column, the count line, the
// runtime banner and the custom-model panel. The sheet only draws it.
//
// The rows are rebuilt in one pass whenever one of the four services
// publishes a change (bursts are joined into one pass) and each time the
// sheet appears. A pass reads each keyring account at most once, so a key
// saved elsewhere counts from the next pass.
class ModelBrowserRows : public QAbstractListModel
{
    Q_OBJECT
    Q_MOC_INCLUDE("Models/LMStudioCatalogService.h")
    Q_MOC_INCLUDE("Models/ModelCatalogService.h")
    Q_MOC_INCLUDE("Models/ModelInstallerService.h")
    Q_MOC_INCLUDE("Models/OllamaCatalogService.h")
    Q_PROPERTY(ModelCatalogService *catalogService READ catalogService WRITE setCatalogService NOTIFY catalogServiceChanged)
    Q_PROPERTY(ModelInstallerService *installer READ installer WRITE setInstaller NOTIFY installerChanged)
    Q_PROPERTY(OllamaCatalogService *ollamaCatalog READ ollamaCatalog WRITE setOllamaCatalog NOTIFY ollamaCatalogChanged)
    Q_PROPERTY(LMStudioCatalogService *lmStudioCatalog READ lmStudioCatalog WRITE setLMStudioCatalog NOTIFY lmStudioCatalogChanged)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY activeCountChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    // "3 active · 17 total"
    Q_PROPERTY(QString countLine READ countLine NOTIFY countLineChanged)
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY bannerVisibleChanged)
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY bannerTitleChanged)
    // With its inline code in backquotes, as written.
    Q_PROPERTY(QString bannerBody READ bannerBody NOTIFY bannerBodyChanged)
    // The same as styled text: code in a monospaced font, without the backquotes.
    Q_PROPERTY(QString bannerBodyStyled READ bannerBodyStyled NOTIFY bannerBodyChanged)
    Q_PROPERTY(bool showsGetOllama READ showsGetOllama NOTIFY showsGetOllamaChanged)
    Q_PROPERTY(bool customModelOpen READ customModelOpen WRITE setCustomModelOpen NOTIFY customModelOpenChanged)
    Q_PROPERTY(QString customModelID READ customModelID WRITE setCustomModelID NOTIFY customModelIDChanged)
    Q_PROPERTY(bool customInstallEnabled READ customInstallEnabled NOTIFY customInstallEnabledChanged)
    // Empty when the trimmed tag has no record; else id, view, percent,
    // percentText and message.
    Q_PROPERTY(QVariantMap customProgress READ customProgress NOTIFY customProgressChanged)
    Q_PROPERTY(QString libraryAddress READ libraryAddress CONSTANT)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DisplayNameRole,
        ProviderRole,
        LaneRole,
        LaneAccentRole,
        CapabilityTagsRole,
        DescriptionRole,
        SizeBadgeRole,
        EnabledRole,
        TooltipRole,
        SetupHintRole,
        TrailingRole,
        InstallViewRole,
        PercentRole,
        PercentTextRole,
        FailureMessageRole,
        InstallTooltipRole,
    };

    // Tells whether the keyring holds an item for an account.
    using KeyLookup = std::function<bool(const QString &account)>;
    using UrlOpener = std::function<void(const QUrl &url)>;

    static inline const QColor browserCyan = QColor::fromRgbF(0.024f, 0.714f, 0.831f);

    explicit ModelBrowserRows(QObject *parent = nullptr);
    ~ModelBrowserRows() override;

    ModelCatalogService *catalogService() const { return m_catalog; }
    ModelInstallerService *installer() const { return m_installer; }
    OllamaCatalogService *ollamaCatalog() const { return m_ollama; }
    LMStudioCatalogService *lmStudioCatalog() const { return m_lmStudio; }
    void setCatalogService(ModelCatalogService *service);
    void setInstaller(ModelInstallerService *service);
    void setOllamaCatalog(OllamaCatalogService *service);
    void setLMStudioCatalog(LMStudioCatalogService *service);

    void setKeyLookup(KeyLookup lookup) { m_keyLookup = std::move(lookup); }
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }

    // The merged, ordered rows, built afresh.
    QList<ModelBrowserRow> sortedRows() const;
    // The rows of the last pass, as the list shows them.
    const QList<ModelBrowserRow> &rows() const { return m_rows; }
    static int laneOrder(const QString &lane);
    static QColor laneAccent(const QString &lane);
    // Reads the keyring afresh for key requirements.
    bool isEnabled(const ModelBrowserRow &row) const;
    QString setupHint(AuthRequirement requirement) const;
    // A greyed row closes the sheet and, timed from now, asks the main
    // window for its setup drawer (0.1 s) and the setup screen for the
    // row's card (0.45 s). An enabled row does nothing.
    void handleRowTap(const ModelBrowserRow &row, bool enabled);
    ModelBrowserColumn::Trailing trailing(const ModelBrowserRow &row, bool enabled) const;

    int activeCount() const { return m_activeCount; }
    int totalCount() const { return int(m_rows.size()); }
    QString countLine() const;
    bool bannerVisible() const { return !bannerTitle().isEmpty(); }
    QString bannerTitle() const;
    QString bannerBody() const;
    QString bannerBodyStyled() const;
    bool showsGetOllama() const;
    bool customModelOpen() const { return m_customModelOpen; }
    void setCustomModelOpen(bool open);
    QString customModelID() const { return m_customModelID; }
    void setCustomModelID(const QString &text);
    QString trimmedCustomModelID() const { return m_customModelID.trimmed(); }
    bool customInstallEnabled() const;
    QVariantMap customProgress() const;
    static QString libraryAddress();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Rebuilds the rows now.
    Q_INVOKABLE void rebuild();
    // The sheet was shown: rebuild, then probe Ollama, refresh the Ollama
    // catalog and refresh LM Studio, one after another.
    QCoro::Task<> appear();
    Q_INVOKABLE void startAppearance();
    Q_INVOKABLE void tapRow(const QString &id);
    // Install and Retry of a row: the row's size, or 5 GB, as the estimate.
    // A refusal before launch becomes the row's failed record.
    QCoro::Task<> installRow(QString id);
    Q_INVOKABLE void startRowInstall(const QString &id);
    Q_INVOKABLE void cancelInstall(const QString &id);
    // Return in the field, its Install button and the panel's Retry.
    QCoro::Task<> triggerCustomInstall();
    Q_INVOKABLE void startCustomInstall();
    Q_INVOKABLE void getOllama();

signals:
    void catalogServiceChanged();
    void installerChanged();
    void ollamaCatalogChanged();
    void lmStudioCatalogChanged();
    void activeCountChanged();
    void totalCountChanged();
    void countLineChanged();
    void bannerVisibleChanged();
    void bannerTitleChanged();
    void bannerBodyChanged();
    void showsGetOllamaChanged();
    void customModelOpenChanged();
    void customModelIDChanged();
    void customInstallEnabledChanged();
    void customProgressChanged();
    // The sheet should close.
    void dismissRequested();

private:
    class KeyPass;
    struct Shown
    {
        bool enabled = false;
        ModelBrowserColumn::Trailing trailing = ModelBrowserColumn::Trailing::setUpHint;
        std::optional<InstallProgress> progress;
    };

    void scheduleRebuild();
    bool isEnabled(const ModelBrowserRow &row, KeyPass &keys) const;
    bool isDiscoveredOllamaName(const QString &name) const;
    bool isLoadedInLMStudio(const QString &id) const;
    bool ollamaAvailable() const;
    bool lmStudioAvailable() const;
    std::optional<InstallProgress> progressOf(const QString &id) const;
    QVariant roleValue(const ModelBrowserRow &row, const Shown &shown, int role) const;
    void publishSummary();
    QCoro::Task<> install(QString id, double estimateGB);

    QPointer<ModelCatalogService> m_catalog;
    QPointer<ModelInstallerService> m_installer;
    QPointer<OllamaCatalogService> m_ollama;
    QPointer<LMStudioCatalogService> m_lmStudio;
    // The connections to each service, by its slot above.
    QHash<const void *, QList<QMetaObject::Connection>> m_follows;
    KeyLookup m_keyLookup;
    UrlOpener m_urlOpener;
    QTimer m_rebuildTimer;

    QList<ModelBrowserRow> m_rows;
    QList<Shown> m_shown;
    int m_activeCount = 0;
    bool m_customModelOpen = false;
    QString m_customModelID;

    // Last published summary values, to signal only changes; none before
    // the first publish.
    std::optional<QString> m_lastBannerTitle, m_lastBannerBody, m_lastCountLine;
    std::optional<bool> m_lastBannerVisible, m_lastGetOllama, m_lastCustomEnabled;
    std::optional<QVariantMap> m_lastCustomProgress;
};
