/*
 * Works out the knowledge card's rows from the service's phase, its latest line and its area
 * counts, and exposes them to QML. knowledgeCardRows is a pure function. The model keeps a guarded
 * pointer to the service, recomputes the rows on every property read, and relays four of the
 * service's signals as rowsChanged. The card's buttons forward to the service and do nothing
 * without one.
 */
#include "KnowledgeCardModel.h"

#include "CardSources.h"

KnowledgeCardRows knowledgeCardRows(const LocalKnowledgeService::Phase &phase, const QString &lastLine,
                                    int indexedAreas, int summarizedAreas)
{
    using Kind = LocalKnowledgeService::Phase::Kind;
    KnowledgeCardRows rows;
    // Learned means at least one area is listed. With 3 listed and 1 summarised, the count reads
    // "3 areas listed, 1 summarised"; with 1 listed it reads "1 area listed, …".
    rows.learned = indexedAreas >= 1;
    // An area no model summarised is only listed: the count says how many were.
    rows.countText = !rows.learned ? QStringLiteral("No folders learned yet")
                                   : QStringLiteral("%1 area%2 listed, %3 summarised")
                                         .arg(indexedAreas)
                                         .arg(indexedAreas == 1 ? QString() : QStringLiteral("s"))
                                         .arg(summarizedAreas);
    rows.scanning = phase.kind == Kind::scanning;
    // The status line needs both text and a phase other than idle. The spinner also needs
    // scanning, so a busy phase that is not scanning shows its text without a spinner.
    rows.statusShown = !lastLine.isEmpty() && phase.kind != Kind::idle;
    rows.spinner = rows.statusShown && rows.scanning;
    rows.statusText = rows.statusShown ? lastLine : QString();
    rows.buttonText = rows.scanning ? QStringLiteral("Learning…") : QStringLiteral("Choose a folder to learn from");
    return rows;
}

KnowledgeCardModel::KnowledgeCardModel(QObject *parent) : QObject(parent) {}

void KnowledgeCardModel::setService(QObject *service)
{
    // The lambda connects the new service's four signals to rowsChanged. When repoint reports no
    // change, no signal is emitted.
    const bool changed = CardSources::repoint(m_service, service, this, [this](LocalKnowledgeService *knowledge) {
        for (auto signal : {&LocalKnowledgeService::phaseChanged, &LocalKnowledgeService::lastLineChanged,
                            &LocalKnowledgeService::indexedAreasChanged,
                            &LocalKnowledgeService::summarizedAreasChanged})
            connect(knowledge, signal, this, &KnowledgeCardModel::rowsChanged);
    });
    if (!changed)
        return;
    emit serviceChanged();
    emit rowsChanged();
}

KnowledgeCardRows KnowledgeCardModel::rows() const
{
    // Without a service, the rows come from a default phase, an empty line and zero counts. This
    // gives "No folders learned yet" and no status line.
    if (!m_service)
        return knowledgeCardRows({}, {}, 0, 0);
    return knowledgeCardRows(m_service->phase(), m_service->lastLine(), m_service->indexedAreas(),
                             m_service->summarizedAreas());
}

void KnowledgeCardModel::chooseFolder()
{
    // The button is disabled while scanning; the service refuses a second walk too.
    if (m_service && !m_service->isScanning())
        m_service->chooseFolderAndScan();
}

void KnowledgeCardModel::review()
{
    if (m_service)
        m_service->revealIndex();
}

void KnowledgeCardModel::forgetAll()
{
    if (m_service)
        m_service->forgetAll();
}
