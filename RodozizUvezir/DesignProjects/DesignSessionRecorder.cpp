/*
 * Keeps at most one design session in flight and hands it to the capture service when it ends.
 * beginSession opens a session. The record and mark methods add to it while one is open and do
 * nothing otherwise. markAccepted and closeSessionAsRejected finalise the session and clear it.
 * finalize stamps the outcome, the whole seconds elapsed by the injectable clock and the user
 * hash, then captures the session if a capture service is attached. extractTokensManifest takes
 * the token list from a "tokens: [...]" HTML comment in the accepted page.
 */
#include "DesignSessionRecorder.h"

#include "Capture/CaptureService.h"
#include "Core/ProfileStore.h"
#include "Platform/UuidText.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>

DesignSessionRecorder::DesignSessionRecorder(QObject *parent)
    : QObject(parent)
    , m_clock(&QDateTime::currentDateTimeUtc)
{
}

void DesignSessionRecorder::setClock(Clock clock)
{
    // A null clock falls back to the wall clock, so m_clock is always callable.
    m_clock = clock ? std::move(clock) : Clock(&QDateTime::currentDateTimeUtc);
}

void DesignSessionRecorder::attach(CaptureService *captureService, ProfileStore *profileStore)
{
    // Either may be null. finalize then skips the capture and records an empty user hash.
    m_captureService = captureService;
    m_profileStore = profileStore;
}

CaptureService *DesignSessionRecorder::captureService() const
{
    return m_captureService;
}

ProfileStore *DesignSessionRecorder::profileStore() const
{
    return m_profileStore;
}

QVariant DesignSessionRecorder::activeSessionIDValue() const
{
    // A null QVariant when no session is open, for QML bindings.
    return m_activeSessionID ? QVariant(*m_activeSessionID) : QVariant();
}

QVariant DesignSessionRecorder::lastRecordedTSValue() const
{
    return m_lastRecordedTS ? QVariant(*m_lastRecordedTS) : QVariant();
}

void DesignSessionRecorder::setActiveSessionID(std::optional<QString> id)
{
    if (id == m_activeSessionID)
        return;
    m_activeSessionID = std::move(id);
    emit activeSessionIDChanged();
}

void DesignSessionRecorder::beginSession(const QUuid &projectID, const QString &brief)
{
    const QString projectText = UuidText::canonical(projectID);
    // A session for another project is recorded as rejected first. One for the same project is
    // replaced without being recorded, and its edits, comments and variants are dropped.
    if (m_inFlight && m_inFlight->projectID != projectText)
        finalize(*m_inFlight, false);
    Session session;
    session.sessionID = UuidText::canonical(QUuid::createUuid());
    session.projectID = projectText;
    session.startedAt = m_clock();
    session.brief = brief;
    m_inFlight = session;
    setActiveSessionID(session.sessionID);
}

void DesignSessionRecorder::markAccepted(const QString &finalHTML)
{
    if (!m_inFlight)
        return;
    // The hash and tokens are set on a copy, which is what gets captured. endInFlight then
    // discards the original.
    Session session = *m_inFlight;
    session.finalHTMLHash = sha256(finalHTML);
    session.designTokensUsed = extractTokensManifest(finalHTML);
    finalize(session, true);
    endInFlight();
}

void DesignSessionRecorder::closeSessionAsRejected()
{
    if (!m_inFlight)
        return;
    finalize(*m_inFlight, false);
    endInFlight();
}

void DesignSessionRecorder::endInFlight()
{
    m_inFlight.reset();
    setActiveSessionID(std::nullopt);
}

void DesignSessionRecorder::finalize(Session session, bool accepted)
{
    const QDateTime now = m_clock();
    session.accepted = accepted;
    // Integer division truncates toward zero, as the log expects.
    session.elapsedSeconds = session.startedAt.msecsTo(now) / 1000;
    session.userHash = m_profileStore ? m_profileStore->userHash() : QString();
    if (m_captureService)
        m_captureService->captureDesignSession(session);
    // Stamped even when no capture service took the session.
    m_lastRecordedTS = now;
    emit lastRecordedTSChanged();
}

void DesignSessionRecorder::updateBrief(const QString &brief)
{
    if (m_inFlight)
        m_inFlight->brief = brief;
}

void DesignSessionRecorder::recordVariants(const QList<VariantRecord> &variants)
{
    if (m_inFlight)
        m_inFlight->variants.append(variants);
}

void DesignSessionRecorder::markVariantPromoted(const QString &html, const QString &lane)
{
    if (!m_inFlight)
        return;
    const QString hash = sha256(html);
    QList<VariantRecord> &variants = m_inFlight->variants;
    const auto found = std::find_if(variants.begin(), variants.end(),
                                    [&](const VariantRecord &variant) { return variant.htmlHash == hash; });
    // A promoted page already recorded has its flag set. Otherwise a new record is added under
    // `lane`, already promoted.
    if (found != variants.end())
        found->wasPromoted = true;
    else
        variants.append({lane, hash, true});
}

void DesignSessionRecorder::recordEdit(const QString &kind, const QString &selector, const QString &before,
                                       const QString &after)
{
    if (m_inFlight)
        m_inFlight->visualEdits.append({kind, selector, before, after});
}

void DesignSessionRecorder::recordComment(double x, double y, const QString &body)
{
    if (m_inFlight)
        m_inFlight->comments.append({x, y, body});
}

void DesignSessionRecorder::recordCriticIssueCount(qint64 count)
{
    if (m_inFlight)
        m_inFlight->criticIssuesRaised = std::max(m_inFlight->criticIssuesRaised, count);
}

QString DesignSessionRecorder::sha256(const QString &text)
{
    // UTF-8 bytes hashed to 64 lower-case hex characters, so the same page always gives the same
    // hash.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

namespace {

QStringList splitTokens(const QString &list)
{
    QStringList tokens;
    // E.g. " a, b ,,\tc " gives ["a", "b", "c"]. Only spaces and tabs are trimmed, and empty
    // pieces are dropped.
    for (const QString &piece : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        qsizetype end = piece.size();
        const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (start < end && blank(piece.at(start)))
            ++start;
        while (end > start && blank(piece.at(end - 1)))
            --end;
        if (end > start)
            tokens.append(piece.mid(start, end - start));
    }
    return tokens;
}

} // namespace

QStringList DesignSessionRecorder::extractTokensManifest(const QString &page)
{
    // `pattern` captures the bracketed list of a whole comment. `opener` only finds where such a
    // comment may start.
    static const QRegularExpression pattern(QStringLiteral("<!--\\s*tokens:\\s*\\[([^\\]]*)\\]\\s*-->"));
    static const QRegularExpression opener(QStringLiteral("<!--\\s*tokens:\\s*\\["));
    if (!pattern.isValid() || !opener.isValid())
        return {};
    // The subject is checked once here rather than by every match below, each
    // of which would read the rest of the page again. Lone surrogates become
    // replacement characters; they can be no part of a token name.
    const QString subject = page.isValidUtf16() ? page : QString::fromUtf8(page.toUtf8());
    const auto unchecked = QRegularExpression::DontCheckSubjectStringMatchOption;
    // Tried from each opener in turn. A candidate that fails has read its list
    // up to the first "]"; every candidate starting before that "]" would read
    // to the same place and fail the same way, so the search resumes there,
    // and a page of unclosed openers costs one pass instead of one per opener.
    qsizetype from = 0;
    while (from < subject.size()) {
        const QRegularExpressionMatch open = opener.match(subject, from, QRegularExpression::NormalMatch, unchecked);
        if (!open.hasMatch())
            return {};
        // No "]" after this opener means none follows any later opener either, so no manifest can
        // match.
        const qsizetype close = subject.indexOf(QLatin1Char(']'), open.capturedEnd());
        if (close < 0)
            return {};
        // Anchored at the opener, so the match must start here rather than at some later comment.
        const QRegularExpressionMatch match =
            pattern.match(subject, open.capturedStart(), QRegularExpression::NormalMatch,
                          unchecked | QRegularExpression::AnchorAtOffsetMatchOption);
        if (match.hasMatch())
            return splitTokens(match.captured(1));
        from = close + 1;
    }
    return {};
}
