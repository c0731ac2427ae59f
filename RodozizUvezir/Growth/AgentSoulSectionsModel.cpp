/*
 * Backs one agent's toolkit and learning sections. start hands loadSoulSections two store
 * callbacks, and each callback checks, when its answer arrives, that the model still exists and
 * its generation is current. The coroutine awaits the toolkit fetch and then the learning fetch,
 * so each store emits its own signal in that order. The getters reshape the stored payloads into
 * rows and cards for the views, filling absent optional fields with fixed fallbacks.
 */
#include "AgentSoulSectionsModel.h"

#include "Growth/AgentGrowthAPI.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

// Both fetches are under way before the first answer is awaited; the toolkit
// is stored first whichever answer comes back first.
QCoro::Task<> loadSoulSections(QPointer<AgentSoulSectionsModel> model, QString agentID, CancelToken cancel,
                               std::function<void(AgentRemoteState<AgentToolkitPayload>)> storeToolkit,
                               std::function<void(AgentRemoteState<AgentLearningPayload>)> storeLearning)
{
    // The same cancel token goes to both fetches.
    auto toolkitFetch = AgentGrowthAPI::get<AgentToolkitPayload>(
        AgentGrowthAPI::agentPath(agentID, QStringLiteral("toolkit")), cancel);
    auto learningFetch = AgentGrowthAPI::get<AgentLearningPayload>(
        AgentGrowthAPI::agentPath(agentID, QStringLiteral("learning")), cancel);
    auto toolkit = co_await std::move(toolkitFetch);
    // An empty optional means the fetch was cancelled, and nothing is stored. The generation check
    // is left to the callbacks.
    if (model && toolkit)
        storeToolkit(std::move(*toolkit));
    // A learning answer that arrived first waits here until the toolkit answer has been handled.
    auto learning = co_await std::move(learningFetch);
    if (model && learning)
        storeLearning(std::move(*learning));
}

QString soulSectionsOr(const std::optional<QString> &text, const QString &fallback)
{
    return text.value_or(fallback);
}

} // namespace

AgentSoulSectionsModel::AgentSoulSectionsModel(QObject *parent)
    : AgentGrowthViewModel(parent)
{
}

void AgentSoulSectionsModel::start(quint64 generation, CancelToken cancel)
{
    QPointer<AgentSoulSectionsModel> self(this);
    // The check is run when each answer arrives, not when the load starts, so a newer load started
    // in between makes both answers drop.
    const auto current = [self, generation] { return self && self->m_load.isCurrent(generation); };
    loadSoulSections(
        self, agentID(), std::move(cancel),
        [self, current](auto state) {
            if (current())
                self->storeToolkit(std::move(state));
        },
        [self, current](auto state) {
            if (current())
                self->storeLearning(std::move(state));
        });
}

void AgentSoulSectionsModel::storeToolkit(AgentRemoteState<AgentToolkitPayload> state)
{
    m_toolkit = std::move(state);
    emit toolkitChanged();
}

void AgentSoulSectionsModel::storeLearning(AgentRemoteState<AgentLearningPayload> state)
{
    m_learning = std::move(state);
    emit learningChanged();
}

QString AgentSoulSectionsModel::toolkitMessage() const
{
    // The text is empty unless the state is Failed, so views show no message otherwise.
    return m_toolkit.kind == RemoteKind::Failed ? QStringLiteral("Toolkit unavailable: ") + m_toolkit.message
                                                : QString();
}

bool AgentSoulSectionsModel::toolkitEmpty() const
{
    // Only the two lists are looked at, not the kind.
    return m_toolkit.value.items.isEmpty() && m_toolkit.value.skills.isEmpty();
}

QString AgentSoulSectionsModel::itemDetail(const ToolkitItem &item)
{
    // Falls back from what to kind and then to "Capability". For example, an item without what but
    // with kind "script" gives "script".
    return item.what.value_or(soulSectionsOr(item.kind, QStringLiteral("Capability")));
}

QVariantList AgentSoulSectionsModel::toolItems() const
{
    QVariantList rows;
    // A missing maturity becomes an empty string.
    for (const ToolkitItem &item : m_toolkit.value.items)
        rows.append(QVariantMap{{QStringLiteral("name"), item.name},
                                {QStringLiteral("detail"), itemDetail(item)},
                                {QStringLiteral("maturity"), item.maturity.value_or(QString())}});
    return rows;
}

double AgentSoulSectionsModel::skillFraction(const AgentSkill &skill)
{
    // A missing confidence counts as 0. Out-of-range values clamp: 1.3 gives 1.0 and -0.2 gives 0.
    const double confidence = skill.confidence.value_or(0.0);
    // A NaN cannot come out of JSON, but an infinity guard costs nothing.
    return std::isfinite(confidence) ? std::clamp(confidence, 0.0, 1.0) : 0.0;
}

QString AgentSoulSectionsModel::skillPercentText(const AgentSkill &skill)
{
    // Truncates rather than rounds, so 0.999 shows "99%" and only a full bar shows "100%".
    return QString::number(qint64(std::trunc(skillFraction(skill) * 100.0))) + QLatin1Char('%');
}

QVariantList AgentSoulSectionsModel::skillCards() const
{
    QVariantList cards;
    for (const AgentSkill &skill : m_toolkit.value.skills)
        cards.append(QVariantMap{
            {QStringLiteral("name"), skill.name},
            {QStringLiteral("percentText"), skillPercentText(skill)},
            {QStringLiteral("fraction"), skillFraction(skill)},
            {QStringLiteral("how"), skill.how.value_or(QString())},
            {QStringLiteral("usesText"), skill.uses.value_or(QStringList()).join(QStringLiteral(" \u00b7 "))}});
    return cards;
}

QString AgentSoulSectionsModel::learningMessage() const
{
    // As for the toolkit, the text is empty unless the state is Failed.
    return m_learning.kind == RemoteKind::Failed ? QStringLiteral("Learning unavailable: ") + m_learning.message
                                                 : QString();
}

bool AgentSoulSectionsModel::learningEmpty() const
{
    const AgentLearningPayload &learning = m_learning.value;
    // Empty only when all three lists are empty.
    return learning.aspirationalTargets.isEmpty() && learning.competitionAnalysis.isEmpty()
           && learning.dailyStatus.isEmpty();
}

QVariantList AgentSoulSectionsModel::competitionCards() const
{
    QVariantList cards;
    // A missing lead or gap reads "Lead: unknown" or "Gap: unknown".
    const QString unknown = QStringLiteral("unknown");
    for (const CompetitionRow &row : m_learning.value.competitionAnalysis)
        cards.append(QVariantMap{{QStringLiteral("competitor"), row.competitor},
                                 {QStringLiteral("leadText"), QStringLiteral("Lead: ") + row.whereTheyLead.value_or(unknown)},
                                 {QStringLiteral("gapText"), QStringLiteral("Gap: ") + row.ourGap.value_or(unknown)}});
    return cards;
}

QString AgentSoulSectionsModel::dailyLabel() const
{
    const QList<DailyLearningRow> &rows = m_learning.value.dailyStatus;
    // Only the first daily row is shown; any later rows are ignored.
    return rows.isEmpty() ? QString() : rows.constFirst().date + QStringLiteral(": ") + rows.constFirst().learned;
}
