/*
 * A list model with one row per agent id, where m_present is a parallel list of bools caching
 * whether each row's brief file is there. refresh checks every row again. A finished signal from
 * the generator checks again only the rows whose label matches, whoever started that run. The
 * large view keeps its own state: m_selectedPresent is worked out when the selection changes.
 * generate and generateAll start coroutines without waiting, and every run goes through the one
 * generator shared with the rest of the studio.
 */
#include "BriefingsGridModel.h"

#include "Cast/BriefFiles.h"
#include "Cast/BriefGenerator.h"
#include "Core/StandardAgents.h"
#include "Platform/PythonInterpreter.h"
#include "Platform/TextCase.h"

#include <QFileInfo>

BriefingsGridModel::BriefingsGridModel(QObject *parent)
    : BriefingsGridModel(BriefGenerator::shared(), parent)
{
}

BriefingsGridModel::BriefingsGridModel(BriefGenerator &generator, QObject *parent)
    : QAbstractListModel(parent)
    , m_generator(generator)
{
    // The bool is ignored, because the file on disk is checked again and that check decides the
    // tile.
    connect(&m_generator, &BriefGenerator::finished, this,
            [this](const QString &label, bool) { recheckLabel(label); });
}

int BriefingsGridModel::rowCount(const QModelIndex &parent) const
{
    // The model is flat, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_agents.size());
}

QVariant BriefingsGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_agents.size())
        return {};
    const QString &id = m_agents.at(index.row());
    switch (role) {
    case IdRole:
        return id;
    case TitleRole:
        return titleOf(id);
    case AccentRole:
        return tileAccentOf(id);
    case FileUrlRole:
        return QUrl::fromLocalFile(briefPathOf(id));
    case HasBriefRole:
        // value() gives false for a row that m_present does not cover.
        return m_present.value(index.row());
    }
    return {};
}

QHash<int, QByteArray> BriefingsGridModel::roleNames() const
{
    return {{IdRole, "agentID"},
            {TitleRole, "title"},
            {AccentRole, "accent"},
            {FileUrlRole, "fileUrl"},
            {HasBriefRole, "hasBrief"}};
}

void BriefingsGridModel::setAgents(const QStringList &agents)
{
    if (agents == m_agents)
        return;
    beginResetModel();
    m_agents = agents;
    // Resizes to the new length with every entry false. refresh then sets the files found and
    // emits a change for each row whose state moves.
    m_present.fill(false, agents.size());
    endResetModel();
    emit agentsChanged();
    refresh();
}

void BriefingsGridModel::setSelectedAgent(const QString &agentID)
{
    if (agentID == m_selectedAgent)
        return;
    m_selectedAgent = agentID;
    // Worked out only here. It does not follow later changes to the file until the selection
    // changes, and selecting the same id again returns early above.
    m_selectedPresent = !agentID.isEmpty() && QFileInfo::exists(briefPathOf(agentID));
    emit selectedAgentChanged();
}

void BriefingsGridModel::setClock(Clock clock)
{
    // A new clock can mean a new date, so every file name is checked again.
    m_clock = std::move(clock);
    refresh();
}

QString BriefingsGridModel::dateText() const
{
    return BriefFiles::briefDate(m_clock());
}

QString BriefingsGridModel::briefPathOf(const QString &agentID) const
{
    // Uses generatorLabel, not agentKey, so an id in that table is looked for under its mapped
    // label, and any other id under itself.
    const QString label = BriefFiles::generatorLabel(agentID);
    // An unsafe id names no file: its tile keeps the placeholder.
    if (!BriefFiles::isSafeLabel(label))
        return QString();
    return BriefFiles::briefPath(label, dateText());
}

bool BriefingsGridModel::selectedPresent() const
{
    return m_selectedPresent;
}

QString BriefingsGridModel::selectedTitle() const
{
    return m_selectedAgent.isEmpty() ? QString() : titleOf(m_selectedAgent);
}

QUrl BriefingsGridModel::selectedUrl() const
{
    return m_selectedPresent ? QUrl::fromLocalFile(briefPathOf(m_selectedAgent)) : QUrl();
}

QColor BriefingsGridModel::selectedAccent() const
{
    // An id without an accent gives an invalid QColor.
    return StandardAgents::accentColor(m_selectedAgent).value_or(QColor());
}

QString BriefingsGridModel::titleOf(const QString &agentID)
{
    // An id without a display title falls back to its words capitalised.
    return StandardAgents::displayTitle(agentID).value_or(TextCase::capitalisedWords(agentID));
}

QColor BriefingsGridModel::tileAccentOf(const QString &agentID)
{
    return StandardAgents::accentColor(agentID).value_or(QColor::fromRgbF(0.5, 0.5, 0.5));
}

void BriefingsGridModel::refresh()
{
    for (qsizetype row = 0; row < m_agents.size(); ++row)
        recheckRow(row);
    // The date may have moved on, and every file name with it.
    if (!m_agents.isEmpty())
        emit dataChanged(index(0), index(int(m_agents.size()) - 1), {FileUrlRole});
    emit tilesChanged();
}

void BriefingsGridModel::recheckLabel(const QString &label)
{
    for (qsizetype row = 0; row < m_agents.size(); ++row) {
        // Several rows can share a label, for example a repeated id, and each of them is checked.
        if (BriefFiles::generatorLabel(m_agents.at(row)) == label)
            recheckRow(row);
    }
}

void BriefingsGridModel::recheckRow(qsizetype row)
{
    const QString path = briefPathOf(m_agents.at(row));
    const bool present = !path.isEmpty() && QFileInfo::exists(path);
    // A change is emitted only when presence flips, so a refresh that finds nothing new sends no
    // HasBriefRole changes.
    if (present == m_present.at(row))
        return;
    m_present[row] = present;
    emit dataChanged(index(int(row)), index(int(row)), {HasBriefRole});
}

void BriefingsGridModel::generate(const QString &agentID)
{
    // The returned task is dropped, so the caller does not wait for the run.
    regenerate(agentID);
}

void BriefingsGridModel::generateAll()
{
    regenerateAll();
}

QCoro::Task<> BriefingsGridModel::regenerate(QString agentID)
{
    const QString script = BriefFiles::generatorScript();
    // The script is checked at every run, so a script added later takes effect without a restart.
    if (!QFileInfo::exists(script))
        co_return;
    const QString label = BriefFiles::generatorLabel(agentID);
    if (!BriefFiles::isSafeLabel(label))
        co_return;
    // PythonInterpreter::venvOrFallback is given the audio environment's interpreter path.
    const QString interpreter = PythonInterpreter::venvOrFallback(BriefFiles::venvInterpreter());
    // Launch failures and failed runs stay silent: the tile keeps its placeholder.
    co_await m_generator.run(interpreter, script, label, m_clock);
}

QCoro::Task<> BriefingsGridModel::regenerateAll()
{
    // Passes a copy of the list, so a setAgents made during the runs does not change this loop.
    // The QPointer lets the loop notice that the model has been destroyed.
    return regenerateAllOf(QPointer(this), m_agents);
}

QCoro::Task<> BriefingsGridModel::regenerateAllOf(QPointer<BriefingsGridModel> self, QStringList agents)
{
    for (const QString &id : agents) {
        // Checked again after every awaited run, because the model may have been destroyed while
        // the run was in flight.
        if (!self)
            co_return;
        co_await self->regenerate(id);
    }
}
