#pragma once

#include "DesignProjects/DesignVariant.h"
#include "DesignProjects/LocalDesignModel.h"
#include "DesignProjects/VariantListModel.h"
#include "DesignProjects/VariantTexts.h"
#include "Lanes/BundledLLMService.h"
#include "Platform/Async.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// Three styled alternatives of one brief (Minimal, Dense, Experimental),
// asked of this machine's chat model at the same time, each falling back on
// its own to the keyword responder's placeholder card. One per process, made
// by the application object and linked by the start-up work; main thread only.
class VariantsService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY inFlightChanged)
    // In finishing order, not style order.
    Q_PROPERTY(VariantListModel *variants READ variantsModel NOTIFY variantsChanged)
    // Cleared by each generation and by clear(); this service never sets a message. Null when none.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
public:
    explicit VariantsService(QObject *parent = nullptr);
    // Aborts the requests still open; nothing is applied afterwards.
    ~VariantsService() override;

    // Held weakly; any may go away later.
    void attach(ClusterClient *cluster, OllamaCatalogService *ollamaCatalog, BundledLLMService *bundledLLM);

    ClusterClient *cluster() const { return m_cluster; }
    OllamaCatalogService *ollamaCatalog() const { return m_ollamaCatalog; }
    BundledLLMService *bundledLLM() const { return m_bundledLLM; }

    bool inFlight() const { return m_inFlight; }
    const QList<DesignVariant> &variants() const { return m_variants.variants(); }
    VariantListModel *variantsModel() { return &m_variants; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    // One generation; resumes once all three styles have finished. A blank
    // brief, or any brief while a generation runs, changes nothing.
    QCoro::Task<> generate(QString brief);
    // The same for a view's control, which does not wait for it.
    Q_INVOKABLE void start(const QString &brief);
    Q_INVOKABLE void clear();
    // The user took this variant as the design.
    void notePromoted(const DesignVariant &variant);

    // The bound of each style's model request.
    std::chrono::milliseconds requestTimeout() const { return m_requestTimeout; }
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

signals:
    void variantPromoted(const DesignVariant &variant);
    void inFlightChanged();
    void variantsChanged();
    void lastErrorChanged();

private:
    // One style's work; holds the service only weakly and adds its variant, if any, when done.
    static QCoro::Task<> runStyle(QPointer<VariantsService> self, QString brief, VariantTexts::Style style,
                                  CancelToken stop);
    static QCoro::Task<std::optional<DesignVariant>> generateSingle(QPointer<VariantsService> self, QString brief,
                                                                    VariantTexts::Style style, CancelToken stop);
    static QCoro::Task<std::optional<DesignVariant>> fallback(QPointer<BundledLLMService> bundledLLM,
                                                              QString prompt, QString brief,
                                                              VariantTexts::Style style, QString why);
    void styleFinished(const std::optional<DesignVariant> &variant);
    void setInFlight(bool inFlight);
    void setLastError(std::optional<QString> error);
    QVariant lastErrorValue() const { return m_lastError ? QVariant(*m_lastError) : QVariant(); }

    bool m_inFlight = false;
    VariantListModel m_variants;
    std::optional<QString> m_lastError;
    int m_stylesRunning = 0;
    std::chrono::milliseconds m_requestTimeout = LocalDesignModel::variantsTimeout;
    CancelToken m_stop;
    QPointer<ClusterClient> m_cluster;
    QPointer<OllamaCatalogService> m_ollamaCatalog;
    QPointer<BundledLLMService> m_bundledLLM;
};
