#include "CaptureBrowserModel.h"

#include "Adapters/RelativeTimePhrase.h"
#include "Core/QmlEnvironment.h"
#include "Core/Colours.h"
#include "Core/ProfileStore.h"
#include "Platform/Graphemes.h"
#include "Platform/Json.h"

CaptureBrowserModel::CaptureBrowserModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int CaptureBrowserModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant CaptureBrowserModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const CaptureService::CaptureRecord &entry = m_records.at(index.row());
    switch (role) {
    case AgentRole:
        return entry.agent.toUpper();
    case PromptRole:
        return shortened(entry.prompt, promptLimit);
    case ResponseRole:
        return shortened(entry.response, responseLimit);
    case ArtifactPresentRole:
        return entry.artifact_present;
    case FeedbackSymbolRole:
        return feedbackSymbol(entry.feedback);
    case FeedbackColorRole:
        return feedbackColor(entry.feedback);
    case RelativeTimeRole:
        return relativeTime(entry.ts, now());
    case TsRole:
        return entry.ts;
    default:
        return {};
    }
}

QHash<int, QByteArray> CaptureBrowserModel::roleNames() const
{
    return {{AgentRole, "agent"},
            {PromptRole, "prompt"},
            {ResponseRole, "response"},
            {ArtifactPresentRole, "artifactPresent"},
            {FeedbackSymbolRole, "feedbackSymbol"},
            {FeedbackColorRole, "feedbackColor"},
            {RelativeTimeRole, "relativeTime"},
            {TsRole, "ts"}};
}

void CaptureBrowserModel::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime CaptureBrowserModel::now() const
{
    if (m_clock)
        return m_clock();
    return m_captureService ? m_captureService->currentTime() : QDateTime::currentDateTimeUtc();
}

void CaptureBrowserModel::componentComplete()
{
    if (!m_captureService)
        setCaptureService(QmlEnvironment::lookup<CaptureService>(this, "CaptureService"));
    if (!m_profileStore)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
}

void CaptureBrowserModel::setCaptureService(CaptureService *service)
{
    if (m_captureService == service)
        return;
    m_captureService = service;
    emit captureServiceChanged();
}

void CaptureBrowserModel::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    disconnect(m_profileConnection);
    m_profileStore = store;
    if (store)
        m_profileConnection = connect(store, &ProfileStore::profileChanged, this,
                                      &CaptureBrowserModel::privacyHeadlineChanged);
    emit profileStoreChanged();
    emit privacyHeadlineChanged();
}

ProfileStore *CaptureBrowserModel::profileStore() const
{
    return m_profileStore;
}

QString CaptureBrowserModel::privacyHeadline() const
{
    const bool contributing = m_profileStore && m_profileStore->profile()
                              && m_profileStore->profile()->connectedLanes.value(QStringLiteral("contribute"), false);
    return contributing ? QStringLiteral("Contributing — captures upload anonymized to the training corpus.")
                        : QStringLiteral("Local only — captures stay on this machine.");
}

void CaptureBrowserModel::load()
{
    const int before = count();
    beginResetModel();
    m_records = m_captureService ? m_captureService->recentCaptures(loadLimit) : QList<CaptureService::CaptureRecord>();
    endResetModel();
    if (count() != before)
        emit countChanged();
}

void CaptureBrowserModel::remove(int row)
{
    if (row < 0 || row >= m_records.size() || !m_captureService)
        return;
    const CaptureService::CaptureRecord entry = m_records.at(row);
    m_captureService->deleteCapture(entry.ts, entry.response);
    load();
}

QString CaptureBrowserModel::shortened(const QString &text, int limit)
{
    return Graphemes::truncated(text.trimmed(), limit, QStringLiteral("…"));
}

QString CaptureBrowserModel::feedbackSymbol(const QString &feedback)
{
    if (feedback == QLatin1String("up"))
        return QStringLiteral("hand.thumbsup.fill");
    if (feedback == QLatin1String("down"))
        return QStringLiteral("hand.thumbsdown.fill");
    if (feedback == QLatin1String("saved"))
        return QStringLiteral("star.fill");
    return QStringLiteral("circle.dotted");
}

// The sheet is a dark surface.
QColor CaptureBrowserModel::feedbackColor(const QString &feedback)
{
    const ColourGroup &colours = *Colours::shared().dark();
    if (feedback == QLatin1String("up"))
        return colours.success;
    if (feedback == QLatin1String("down"))
        return colours.error;
    if (feedback == QLatin1String("saved"))
        return colours.yellow;
    return colours.alpha(colours.textSecondary, 0.6);
}

QString CaptureBrowserModel::relativeTime(const QString &ts, const QDateTime &now)
{
    const std::optional<QDateTime> instant = Iso8601::parse(ts);
    return instant ? RelativeTimePhrase::text(*instant, now) : ts;
}

QObject *CaptureBrowserModel::captureServiceObject() const
{
    return m_captureService;
}

void CaptureBrowserModel::setCaptureServiceObject(QObject *service)
{
    setCaptureService(qobject_cast<CaptureService *>(service));
}

QObject *CaptureBrowserModel::profileStoreObject() const
{
    return m_profileStore;
}

void CaptureBrowserModel::setProfileStoreObject(QObject *store)
{
    setProfileStore(qobject_cast<ProfileStore *>(store));
}
