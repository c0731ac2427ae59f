/*
 * Backs the add competitor sheet: QML sets the fields, reads canSubmit and errorMsg, and calls
 * submit. submit makes an id from the name and asks the radar service to add the entry. On refusal
 * it shows a message chosen by the service's reason; on success it starts a sweep for the new id
 * and asks the sheet to close. The setters emit only on a real change.
 */
#include "AddCompetitorForm.h"

#include "Radar/CompetitorRadarService.h"

#include <QCoro/QCoroTask>
#include <QStringView>

#include <optional>

namespace {

// Only space and tab count as blanks; newlines and other whitespace are kept.
bool isFormBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The typed text when something is left after trimming, else absent.
std::optional<QString> typedIfGiven(const QString &text)
{
    // The untrimmed text is passed on; trimming only decides whether the field counts as given.
    if (AddCompetitorForm::trimBlanks(text).isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

AddCompetitorForm::AddCompetitorForm(QObject *parent)
    : QObject(parent)
{
}

void AddCompetitorForm::setRadar(CompetitorRadarService *radar)
{
    if (radar == m_radar)
        return;
    m_radar = radar;
    emit radarChanged();
}

void AddCompetitorForm::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

void AddCompetitorForm::setErrorMsg(const QString &message)
{
    if (message == m_errorMsg)
        return;
    m_errorMsg = message;
    emit errorMsgChanged();
}

bool AddCompetitorForm::canSubmit() const
{
    // canSubmit depends only on the name, which is why its property notifies on nameChanged.
    return !trimBlanks(m_name).isEmpty();
}

// The first entry matches the default value of m_category.
QStringList AddCompetitorForm::categories()
{
    return {"custom",          "agentic-cli",     "ai-ide",       "design-to-code", "no-code-ai-builder",
            "agentic-builder", "agentic-general", "agentic-coder", "local-llm-host", "consumer-ai"};
}

QStringList AddCompetitorForm::threats()
{
    return {"high", "medium", "low"};
}

QString AddCompetitorForm::trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // "\t ab " gives begin 2 and end 4, so the result is "ab"; text made only of blanks meets in
    // the middle and gives "".
    while (begin < end && isFormBlank(text.at(begin)))
        ++begin;
    while (end > begin && isFormBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString AddCompetitorForm::slugify(const QString &name)
{
    QString lowered = name.toLower();
    // "My Tool_2 Pro!" becomes "my-tool-2-pro!" here, and the filter below then drops "!" to give
    // "my-tool-2-pro".
    lowered.replace(QLatin1Char(' '), QLatin1Char('-')).replace(QLatin1Char('_'), QLatin1Char('-'));
    QString id;
    for (const char32_t scalar : lowered.toUcs4()) {
        const auto category = QChar::category(scalar);
        // Lowercase letters of any script stay, while marks, symbols and punctuation are dropped.
        if (scalar == U'-' || category == QChar::Letter_Lowercase || category == QChar::Number_DecimalDigit)
            id.append(QString::fromUcs4(&scalar, 1));
    }
    return id;
}

bool AddCompetitorForm::submit()
{
    // Without a radar service the submit is refused with no message shown.
    if (!canSubmit() || !m_radar)
        return false;
    const QString id = slugify(m_name);
    // A name made only of punctuation, such as "!!!", passes canSubmit yet slugifies to an empty
    // id.
    if (id.isEmpty()) {
        setErrorMsg(QStringLiteral("Name must produce a valid id (letters/numbers)."));
        return false;
    }
    // A blank vendor becomes "Unknown"; a vendor that was given is kept as typed, without
    // trimming.
    const QString vendor = trimBlanks(m_vendor).isEmpty() ? QStringLiteral("Unknown") : m_vendor;
    if (!m_radar->addUserCompetitor(id, trimBlanks(m_name), vendor, m_category, m_threatLevel,
                                    typedIfGiven(m_productURL), typedIfGiven(m_newsQuery),
                                    typedIfGiven(m_differentiator))) {
        // Only a write failure gets its own message; any other refusal is reported as an id
        // collision.
        if (m_radar->lastAddRefusal() == CompetitorRadarService::AddRefusal::writeFailed)
            setErrorMsg(QStringLiteral("Couldn't save the competitor registry: ") + m_radar->lastWriteError());
        else
            setErrorMsg(QStringLiteral("Couldn't add \u2014 id '%1' collides with system registry. Try a different name.").arg(id));
        return false;
    }
    // The sweep outlives the sheet; the page's service shows its result.
    QCoro::connect(m_radar->sweepNow(id), m_radar.data(), [] {});
    emit dismissRequested();
    return true;
}
