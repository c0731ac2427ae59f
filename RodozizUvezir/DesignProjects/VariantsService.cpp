#include "VariantsService.h"

#include "Chat/HTMLCodeExtractor.h"
#include "Lanes/BundledLLMService.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"

#include <vector>

namespace {

// The design of a reply: its fenced block, else the whole reply when it holds
// markup at all; nothing for prose alone.
std::optional<QString> markupOf(const QString &reply)
{
    if (const std::optional<QString> block = HTMLCodeExtractor::firstHTMLBlock(reply))
        return block;
    const QString trimmed = reply.trimmed();
    if (trimmed.contains(QLatin1Char('<')))
        return trimmed;
    return std::nullopt;
}

} // namespace

VariantsService::VariantsService(QObject *parent)
    : QObject(parent)
{
}

VariantsService::~VariantsService()
{
    m_stop.cancel();
}

void VariantsService::attach(ClusterClient *cluster, OllamaCatalogService *ollamaCatalog,
                             BundledLLMService *bundledLLM)
{
    m_cluster = cluster;
    m_ollamaCatalog = ollamaCatalog;
    m_bundledLLM = bundledLLM;
}

QCoro::Task<> VariantsService::generate(QString brief)
{
    if (m_inFlight || brief.trimmed().isEmpty())
        co_return;
    // All three before the first wait, so a second call already finds a generation running.
    setInFlight(true);
    setLastError(std::nullopt);
    if (m_variants.count() > 0) {
        m_variants.clear();
        emit variantsChanged();
    }
    const QList<VariantTexts::Style> &styles = VariantTexts::styles();
    m_stylesRunning = int(styles.size());
    std::vector<QCoro::Task<>> children;
    for (const VariantTexts::Style &style : styles)
        children.push_back(runStyle(QPointer(this), brief, style, m_stop));
    // Each child adds its own variant as it finishes; these waits only hold
    // the caller until the last one has.
    for (QCoro::Task<> &child : children)
        co_await std::move(child);
}

void VariantsService::start(const QString &brief)
{
    auto generation = generate(brief);
    Q_UNUSED(generation) // runs on by itself
}

void VariantsService::notePromoted(const DesignVariant &variant)
{
    emit variantPromoted(variant);
}

void VariantsService::clear()
{
    if (m_variants.count() > 0) {
        m_variants.clear();
        emit variantsChanged();
    }
    setLastError(std::nullopt);
}

QCoro::Task<> VariantsService::runStyle(QPointer<VariantsService> self, QString brief, VariantTexts::Style style,
                                        CancelToken stop)
{
    const std::optional<DesignVariant> variant = co_await generateSingle(self, brief, style, stop);
    // The stop is only ever set by the destructor, which may still be running.
    if (self && !stop.isCancelled())
        self->styleFinished(variant);
}

QCoro::Task<std::optional<DesignVariant>> VariantsService::generateSingle(QPointer<VariantsService> self,
                                                                          QString brief, VariantTexts::Style style,
                                                                          CancelToken stop)
{
    if (!self)
        co_return std::nullopt;
    const QString prompt = VariantTexts::prompt(brief, style);
    const LocalDesignModel::Partners partners{self->m_cluster, self->m_ollamaCatalog};
    const LocalDesignModel::Outcome outcome =
        co_await LocalDesignModel::call(partners, prompt, self->m_requestTimeout, stop);
    if (!self || stop.isCancelled())
        co_return std::nullopt;
    if (const auto *reply = std::get_if<LocalDesignModel::Reply>(&outcome)) {
        if (const std::optional<QString> markup = markupOf(reply->text))
            co_return DesignVariant::make(*markup, reply->modelName, style.label);
    }
    // No model here, a failed request or a reply without markup: the failure
    // itself is not the user's concern, the fallback card is. A missing
    // model is, though: the card says how to get one.
    const auto *none = std::get_if<LocalDesignModel::NoLocalModel>(&outcome);
    const QString why = none && !none->line.isEmpty() ? none->line : VariantTexts::connectLaneLine;
    co_return co_await fallback(self->m_bundledLLM, prompt, brief, style, why);
}

QCoro::Task<std::optional<DesignVariant>> VariantsService::fallback(QPointer<BundledLLMService> bundledLLM,
                                                                    QString prompt, QString brief,
                                                                    VariantTexts::Style style, QString why)
{
    if (!bundledLLM)
        co_return std::nullopt;
    const QString answer = co_await bundledLLM->respond(prompt);
    const QString html = markupOf(answer).value_or(VariantTexts::placeholderCard(brief, style, why));
    co_return DesignVariant::make(html, DesignVariant::bundledLabel, style.label);
}

void VariantsService::styleFinished(const std::optional<DesignVariant> &variant)
{
    if (variant) {
        m_variants.append(*variant);
        emit variantsChanged();
    }
    if (--m_stylesRunning == 0)
        setInFlight(false);
}

void VariantsService::setInFlight(bool inFlight)
{
    if (m_inFlight == inFlight)
        return;
    m_inFlight = inFlight;
    emit inFlightChanged();
}

void VariantsService::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}
