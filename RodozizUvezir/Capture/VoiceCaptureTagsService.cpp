#include "VoiceCaptureTagsService.h"

#include "Core/AppPaths.h"
#include "Platform/FileModes.h"
#include "Platform/Graphemes.h"
#include "Platform/Json.h"
#include "Platform/UuidText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

namespace {

QStringList trimmedNonBlank(const QStringList &texts)
{
    QStringList kept;
    for (const QString &text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept;
}

// "é" typed as one character or as "e" and its accent is the same tag.
bool sameTags(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).normalized(QString::NormalizationForm_C) != b.at(i).normalized(QString::NormalizationForm_C))
            return false;
    }
    return true;
}

bool isSlugCharacter(const QString &cluster)
{
    if (cluster.size() != 1)
        return false;
    const QChar c = cluster.front();
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
}

} // namespace

VoiceCaptureTagsService::VoiceCaptureTagsService(QObject *parent) : QObject(parent) {}

bool VoiceCaptureTagsService::isCapturing() const
{
    return !m_tags.isEmpty() && m_sessionID.has_value();
}

void VoiceCaptureTagsService::setTags(const QStringList &tags)
{
    const QStringList kept = trimmedNonBlank(tags);
    if (kept.isEmpty()) {
        clear();
        return;
    }
    if (sameTags(kept, m_tags))
        return;
    setSession(kept, UuidText::canonical(QUuid::createUuid()), m_clock());
    setCapturedTurns(0);
    setLastError(std::nullopt);
}

void VoiceCaptureTagsService::setTagsFromString(const QString &text)
{
    setTags(parseTags(text));
}

void VoiceCaptureTagsService::clear()
{
    setSession({}, std::nullopt, std::nullopt);
    setCapturedTurns(0);
}

QStringList VoiceCaptureTagsService::parseTags(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,+&]"));
    QStringList pieces;
    // Padded, so an "and" that a comma or the text's end cut from its spaces
    // still separates: "+ , & and" leaves nothing.
    for (const QString &piece : text.split(separators))
        pieces += (u' ' + piece + u' ').split(QStringLiteral(" and "));
    pieces = trimmedNonBlank(pieces);
    // A single phrase is one tag per word; only the space character splits it.
    if (pieces.size() == 1 && pieces.front().contains(u' '))
        pieces = pieces.front().split(u' ', Qt::SkipEmptyParts);
    return pieces;
}

QString VoiceCaptureTagsService::fileSlug() const
{
    return slugFor(m_tags);
}

QString VoiceCaptureTagsService::slugFor(const QStringList &tags)
{
    QString slug;
    // A letter with its combining accent is one character and so one "-".
    for (const QString &cluster : Graphemes::split(tags.join(u'-').toLower()))
        slug += isSlugCharacter(cluster) ? cluster : QStringLiteral("-");
    while (slug.contains(QStringLiteral("--")))
        slug.replace(QStringLiteral("--"), QStringLiteral("-"));
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    // Cut after the trim: a slug cut on a "-" keeps it.
    slug.truncate(maxSlugLength);
    return slug.isEmpty() ? QStringLiteral("untagged") : slug;
}

QString VoiceCaptureTagsService::fileFor(const QString &slug, const QDateTime &now)
{
    const QString folder = AppPaths::learningDir();
    // The records hold the user's words: folders made here are private, and
    // one that outside tools already made keeps their mode. A folder that
    // cannot be made shows as the write's failure.
    FileModes::makeFolders(folder);
    const QString day = QLocale::c().toString(now.toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
    return folder + QStringLiteral("/voice-capture-") + slug + u'-' + day + QStringLiteral(".jsonl");
}

void VoiceCaptureTagsService::recordTurn(const QString &speaker, const std::optional<QString> &agentID,
                                         const QString &text, const QString &source)
{
    if (!isCapturing())
        return;
    const QString body = text.trimmed();
    if (body.isEmpty())
        return;

    const QDateTime now = m_clock();
    QJsonObject line{
        {QStringLiteral("ts"), Iso8601::format(now)},
        {QStringLiteral("session_id"), *m_sessionID},
        {QStringLiteral("tags"), QJsonArray::fromStringList(m_tags)},
        {QStringLiteral("speaker"), speaker},
        {QStringLiteral("text"), body},
        {QStringLiteral("source"), source},
    };
    if (agentID && !agentID->isEmpty())
        line.insert(QStringLiteral("agent_id"), *agentID);

    // Worked out for every turn: a session past local midnight goes on in the next day's file.
    const QString path = fileFor(fileSlug(), now);
    QString error;
    // A new file appears whole or not at all; later turns are appended.
    const bool written = QFileInfo::exists(path)
        ? Json::appendLine(path, line, &error)
        : Json::writeBytesAtomically(path, QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n', &error);
    if (!written) {
        setLastError(QStringLiteral("capture: ") + error);
        return;
    }
    setCapturedTurns(m_capturedTurns + 1);
    const QUrl url = QUrl::fromLocalFile(path);
    if (m_lastCaptureURL != url) {
        m_lastCaptureURL = url;
        emit lastCaptureURLChanged();
    }
    setLastError(std::nullopt);
}

void VoiceCaptureTagsService::setSession(const QStringList &tags, const std::optional<QString> &id,
                                         const std::optional<QDateTime> &start)
{
    const bool wasCapturing = isCapturing();
    const bool tagsDiffer = m_tags != tags;
    const bool sessionDiffers = m_sessionID != id || m_sessionStartedAt != start;
    m_tags = tags;
    m_sessionID = id;
    m_sessionStartedAt = start;
    if (tagsDiffer)
        emit tagsChanged();
    if (sessionDiffers)
        emit sessionChanged();
    if (wasCapturing != isCapturing())
        emit isCapturingChanged();
}

void VoiceCaptureTagsService::setCapturedTurns(int count)
{
    if (m_capturedTurns == count)
        return;
    m_capturedTurns = count;
    emit capturedTurnsThisSessionChanged();
}

void VoiceCaptureTagsService::setLastError(const std::optional<QString> &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

QVariant VoiceCaptureTagsService::sessionIDValue() const
{
    return Json::variantOf(m_sessionID);
}

QVariant VoiceCaptureTagsService::sessionStartedAtValue() const
{
    return Json::variantOf(m_sessionStartedAt);
}

QVariant VoiceCaptureTagsService::lastCaptureURLValue() const
{
    return Json::variantOf(m_lastCaptureURL);
}

QVariant VoiceCaptureTagsService::lastErrorValue() const
{
    return Json::variantOf(m_lastError);
}
