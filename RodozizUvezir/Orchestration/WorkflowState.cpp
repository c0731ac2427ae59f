/*
 * Reads and writes the workflow document as JSON: workflows made of lanes of steps, linkages
 * between steps, and a meta record. A step can be bound to a real-environment target held in a
 * variant. Each record's fromJson reads its fields through a Json::Reader, collects a problem text
 * along the way and hands both to Json::settle; a false result there makes the record nullopt.
 * Nested lists go through Json::readRecords. decode parses bytes into an object and walks this
 * tree from the top, and encode writes it back out indented. Enumerations go to and from JSON
 * through their text forms.
 */
#include "WorkflowState.h"

#include "Platform/Json.h"

#include <QJsonDocument>

namespace {

// Shared by toJson and fromJson, so the tag a binding is written with is the one it is read by.
const QString kindKey = QStringLiteral("kind");

// The part after the final slash, a trailing slash ignored; a path without a
// slash whole.
QString lastPathComponent(const QString &path)
{
    QString trimmed = path;
    // Trailing slashes are stripped, but never the last character, so "/" stays "/" and "a/b/"
    // becomes "a/b".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    // A path with no slash is returned whole, as is the root; "/x" gives "x" and
    // "/etc/app/conf.json" gives "conf.json".
    if (slash < 0 || trimmed == QStringLiteral("/"))
        return trimmed;
    return trimmed.mid(slash + 1);
}

// A list of texts, absent or null reading as empty.
QStringList readTexts(Json::Reader &reader, const QString &key, QString &problem)
{
    QStringList texts;
    const std::optional<QJsonArray> array = reader.optArray(key);
    // An absent or null "args" gives an empty list and no problem.
    if (!array)
        return texts;
    for (qsizetype index = 0; index < array->size(); ++index) {
        // The first element that is not text, such as args[2], sets "'args[2]' must be text" and
        // throws away the whole list.
        if (!array->at(index).isString()) {
            problem = QStringLiteral("'%1[%2]' must be text").arg(key, QString::number(index));
            return {};
        }
        texts.append(array->at(index).toString());
    }
    return texts;
}

template <typename Enum>
std::optional<Enum> readEnum(const std::optional<QString> &text, const QString &key,
                             std::optional<Enum> (*fromText)(const QString &), QString &problem)
{
    // An absent field is no problem, only no value.
    if (!text)
        return std::nullopt;
    std::optional<Enum> value = fromText(*text);
    // An earlier problem is kept. An unknown text such as "urgent" for step.priority gives
    // "'step.priority' has no case \"urgent\"".
    if (!value && problem.isEmpty())
        problem = QStringLiteral("'%1' has no case \"%2\"").arg(key, *text);
    return value;
}

} // namespace

QString WorkflowState::RealEnvBinding::kind() const
{
    struct Kind
    {
        // These texts must match the branches in fromJson one for one, or a written binding would
        // not read back.
        QString operator()(const Launchd &) const { return QStringLiteral("launchd"); }
        QString operator()(const Zode1Task &) const { return QStringLiteral("zode1Task"); }
        QString operator()(const ConfigFile &) const { return QStringLiteral("configFile"); }
        QString operator()(const SoulSection &) const { return QStringLiteral("soulSection"); }
        QString operator()(const ScriptOnDemand &) const { return QStringLiteral("scriptOnDemand"); }
    };
    return std::visit(Kind{}, value);
}

QString WorkflowState::RealEnvBinding::displayLabel() const
{
    struct Label
    {
        // Config files and scripts show only their last path part, so a config at
        // "/etc/d/app.json" reads "config · app.json".
        QString operator()(const Launchd &b) const { return QStringLiteral("launchd · ") + b.label; }
        QString operator()(const Zode1Task &b) const { return QStringLiteral("Zode1 task · ") + b.name; }
        QString operator()(const ConfigFile &b) const
        {
            return QStringLiteral("config · ") + lastPathComponent(b.path);
        }
        QString operator()(const SoulSection &b) const
        {
            return QStringLiteral("soul · ") + b.soulFile + u'#' + b.section;
        }
        QString operator()(const ScriptOnDemand &b) const
        {
            return QStringLiteral("script · ") + lastPathComponent(b.path);
        }
    };
    return std::visit(Label{}, value);
}

QJsonObject WorkflowState::RealEnvBinding::toJson() const
{
    struct Fields
    {
        QJsonObject operator()(const Launchd &b) const { return {{QStringLiteral("label"), b.label}}; }
        QJsonObject operator()(const Zode1Task &b) const { return {{QStringLiteral("name"), b.name}}; }
        QJsonObject operator()(const ConfigFile &b) const
        {
            QJsonObject object{{QStringLiteral("path"), b.path}};
            Json::insertIfPresent(object, QStringLiteral("jsonPath"), b.jsonPath);
            return object;
        }
        QJsonObject operator()(const SoulSection &b) const
        {
            return {{QStringLiteral("soulFile"), b.soulFile}, {QStringLiteral("section"), b.section}};
        }
        QJsonObject operator()(const ScriptOnDemand &b) const
        {
            return {{QStringLiteral("path"), b.path}, {QStringLiteral("args"), QJsonArray::fromStringList(b.args)}};
        }
    };
    QJsonObject object = std::visit(Fields{}, value);
    // The kind tag is added here once for every case, after the case's own fields.
    object.insert(kindKey, kind());
    return object;
}

std::optional<WorkflowState::RealEnvBinding> WorkflowState::RealEnvBinding::fromJson(const QJsonObject &object,
                                                                                     QString *error)
{
    Json::Reader reader(object, QStringLiteral("binding"));
    const QString kind = reader.requireString(kindKey);
    QString problem;
    std::optional<Value> value;
    // A missing or non-text kind leaves the reader failed. No branch runs, and settle reports the
    // reader's failure.
    if (!reader.ok()) {
        // settled below
    } else if (kind == QLatin1String("launchd")) {
        value = Launchd{reader.requireString(QStringLiteral("label"))};
    } else if (kind == QLatin1String("zode1Task")) {
        value = Zode1Task{reader.requireString(QStringLiteral("name"))};
    } else if (kind == QLatin1String("configFile")) {
        const QString path = reader.requireString(QStringLiteral("path"));
        value = ConfigFile{path, reader.optString(QStringLiteral("jsonPath"))};
    } else if (kind == QLatin1String("soulSection")) {
        const QString soulFile = reader.requireString(QStringLiteral("soulFile"));
        value = SoulSection{soulFile, reader.requireString(QStringLiteral("section"))};
    } else if (kind == QLatin1String("scriptOnDemand")) {
        const QString path = reader.requireString(QStringLiteral("path"));
        value = ScriptOnDemand{path, readTexts(reader, QStringLiteral("args"), problem)};
    } else {
        // A kind no branch knows, such as "cron", becomes the problem "unknown binding kind:
        // cron".
        problem = QStringLiteral("unknown binding kind: ") + kind;
    }
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return RealEnvBinding{*value};
}

QJsonObject WorkflowState::Linkage::toJson() const
{
    // from and to are always written; the two workflow ids are optional.
    QJsonObject object{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}};
    Json::insertIfPresent(object, QStringLiteral("fromWf"), fromWf);
    Json::insertIfPresent(object, QStringLiteral("toWf"), toWf);
    return object;
}

std::optional<WorkflowState::Linkage> WorkflowState::Linkage::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("linkage"));
    Linkage linkage;
    linkage.from = reader.requireString(QStringLiteral("from"));
    linkage.to = reader.requireString(QStringLiteral("to"));
    linkage.fromWf = reader.optString(QStringLiteral("fromWf"));
    linkage.toWf = reader.optString(QStringLiteral("toWf"));
    QString problem;
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return linkage;
}

QJsonObject WorkflowState::Step::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("label"), label},
        {QStringLiteral("title"), title},
        {QStringLiteral("desc"), desc},
        {QStringLiteral("agent"), agent},
        {QStringLiteral("priority"), priorityText(priority)},
        {QStringLiteral("done"), done},
    };
    Json::insertIfPresent(object, QStringLiteral("screen"), screen);
    Json::insertIfPresent(object, QStringLiteral("dialogue"), dialogue);
    Json::insertIfPresent(object, QStringLiteral("logic"), logic);
    // The gap is written as its text form, and only when the step has one.
    if (gap)
        object.insert(QStringLiteral("gap"), gapText(*gap));
    Json::insertIfPresent(object, QStringLiteral("gapNote"), gapNote);
    if (binding)
        object.insert(QStringLiteral("binding"), binding->toJson());
    return object;
}

std::optional<WorkflowState::Step> WorkflowState::Step::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("step"));
    Step step;
    QString problem;
    step.id = reader.requireString(QStringLiteral("id"));
    step.label = reader.requireString(QStringLiteral("label"));
    step.title = reader.requireString(QStringLiteral("title"));
    step.desc = reader.requireString(QStringLiteral("desc"));
    step.agent = reader.requireString(QStringLiteral("agent"));
    const QString priority = reader.requireString(QStringLiteral("priority"));
    // Priority is checked only when every required field so far was found. An unknown text records
    // a problem, and mandatory only fills the field meanwhile.
    if (reader.ok())
        step.priority = readEnum<Priority>(priority, QStringLiteral("step.priority"), &priorityFromText, problem)
                            .value_or(Priority::mandatory);
    // done must be a JSON boolean, read through requireBool.
    step.done = reader.requireBool(QStringLiteral("done"));
    step.screen = reader.optString(QStringLiteral("screen"));
    step.dialogue = reader.optString(QStringLiteral("dialogue"));
    step.logic = reader.optString(QStringLiteral("logic"));
    step.gap = readEnum<GapType>(reader.optString(QStringLiteral("gap")), QStringLiteral("step.gap"), &gapFromText,
                                 problem);
    step.gapNote = reader.optString(QStringLiteral("gapNote"));
    // The binding is parsed only when no problem came before it, so the earlier problem is the one
    // reported; a failing binding's own text becomes the step's problem.
    if (const std::optional<QJsonObject> binding = reader.optObject(QStringLiteral("binding")); binding && problem.isEmpty()) {
        QString bindingProblem;
        step.binding = RealEnvBinding::fromJson(*binding, &bindingProblem);
        if (!step.binding)
            problem = bindingProblem;
    }
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return step;
}

QJsonObject WorkflowState::Lane::toJson() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("steps"), Json::arrayOf(steps)}};
}

std::optional<WorkflowState::Lane> WorkflowState::Lane::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("lane"));
    Lane lane;
    QString problem;
    lane.id = reader.requireString(QStringLiteral("id"));
    lane.name = reader.requireString(QStringLiteral("name"));
    // The steps list is read as Step records; a failure inside it lands in problem for settle to
    // report.
    lane.steps = Json::readRecords<Step>(reader, QStringLiteral("steps"), problem);
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return lane;
}

QJsonObject WorkflowState::Workflow::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("subtitle"), subtitle},
        {QStringLiteral("lanes"), Json::arrayOf(lanes)},
    };
}

std::optional<WorkflowState::Workflow> WorkflowState::Workflow::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("workflow"));
    Workflow workflow;
    QString problem;
    workflow.id = reader.requireString(QStringLiteral("id"));
    workflow.name = reader.requireString(QStringLiteral("name"));
    workflow.subtitle = reader.requireString(QStringLiteral("subtitle"));
    workflow.lanes = Json::readRecords<Lane>(reader, QStringLiteral("lanes"), problem);
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return workflow;
}

QJsonObject WorkflowState::Meta::toJson() const
{
    QJsonObject object{{QStringLiteral("schemaVersion"), schemaVersion}};
    Json::insertIfPresent(object, QStringLiteral("seedAppliedAt"), seedAppliedAt);
    Json::insertIfPresent(object, QStringLiteral("lastModifiedAt"), lastModifiedAt);
    return object;
}

std::optional<WorkflowState::Meta> WorkflowState::Meta::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("meta"));
    Meta meta;
    // schemaVersion must be present and an integer; its value is not checked here.
    meta.schemaVersion = reader.requireInteger(QStringLiteral("schemaVersion"));
    meta.seedAppliedAt = reader.optString(QStringLiteral("seedAppliedAt"));
    meta.lastModifiedAt = reader.optString(QStringLiteral("lastModifiedAt"));
    QString problem;
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return meta;
}

QString WorkflowState::priorityText(Priority priority)
{
    // Any priority other than mandatory is written as "optional".
    return priority == Priority::mandatory ? QStringLiteral("mandatory") : QStringLiteral("optional");
}

std::optional<WorkflowState::Priority> WorkflowState::priorityFromText(const QString &text)
{
    if (text == QLatin1String("mandatory"))
        return Priority::mandatory;
    if (text == QLatin1String("optional"))
        return Priority::optional;
    return std::nullopt;
}

QString WorkflowState::gapText(GapType gap)
{
    switch (gap) {
    case GapType::critical:
        return QStringLiteral("critical");
    case GapType::question:
        return QStringLiteral("question");
    case GapType::idea:
        return QStringLiteral("idea");
    }
    return {};
}

std::optional<WorkflowState::GapType> WorkflowState::gapFromText(const QString &text)
{
    // Goes through the three cases and reuses gapText, so each gap's text is spelled only once.
    for (const GapType gap : {GapType::critical, GapType::question, GapType::idea}) {
        if (text == gapText(gap))
            return gap;
    }
    return std::nullopt;
}

QJsonObject WorkflowState::toJson() const
{
    return {
        {QStringLiteral("workflows"), Json::arrayOf(workflows)},
        {QStringLiteral("linkages"), Json::arrayOf(linkages)},
        {QStringLiteral("meta"), meta.toJson()},
    };
}

QByteArray WorkflowState::encode() const
{
    // QJsonObject keeps its keys sorted, so the written keys are in order.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

std::optional<WorkflowState> WorkflowState::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("document"));
    WorkflowState state;
    QString problem;
    state.workflows = Json::readRecords<Workflow>(reader, QStringLiteral("workflows"), problem);
    state.linkages = Json::readRecords<Linkage>(reader, QStringLiteral("linkages"), problem);
    // meta is required. It is parsed only when the lists read cleanly and the reader is still
    // fine, so a list problem is not replaced by a meta problem.
    const QJsonObject meta = reader.requireObject(QStringLiteral("meta"));
    if (problem.isEmpty() && reader.ok()) {
        QString metaProblem;
        if (std::optional<Meta> read = Meta::fromJson(meta, &metaProblem))
            state.meta = *read;
        else
            problem = metaProblem;
    }
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return state;
}

std::optional<WorkflowState> WorkflowState::decode(const QByteArray &bytes, QString *error)
{
    // Bytes that do not parse to a JSON object report through error and never reach fromJson.
    const std::optional<QJsonObject> object = Json::parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    // The same error pointer carries any structural problem found while walking the object.
    return fromJson(*object, error);
}
