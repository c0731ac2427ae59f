#pragma once

#include "Capture/Session.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <optional>

class CaptureService;
class ProfileStore;

// Keeps the one open design session and hands it to the training capture
// when it ends: as not accepted when work moves to another project or the
// session is closed, as accepted when a built design is taken. Without a
// capture service a finished session goes nowhere. Every record operation
// does nothing while no session is open.
class DesignSessionRecorder : public QObject
{
    Q_OBJECT
    // The open session's id text, or null.
    Q_PROPERTY(QVariant activeSessionID READ activeSessionIDValue NOTIFY activeSessionIDChanged)
    // When the last session was finished, handed over or not; null before.
    Q_PROPERTY(QVariant lastRecordedTS READ lastRecordedTSValue NOTIFY lastRecordedTSChanged)
public:
    using Clock = std::function<QDateTime()>;

    explicit DesignSessionRecorder(QObject *parent = nullptr);

    void setClock(Clock clock);
    // Both held weakly; either may be null.
    void attach(CaptureService *captureService, ProfileStore *profileStore);
    CaptureService *captureService() const;
    ProfileStore *profileStore() const;

    const std::optional<QString> &activeSessionID() const { return m_activeSessionID; }
    const std::optional<QDateTime> &lastRecordedTS() const { return m_lastRecordedTS; }
    const std::optional<Session> &inFlight() const { return m_inFlight; }

    // An open session of another project is handed over as not accepted; one
    // of the same project is dropped without being handed over.
    void beginSession(const QUuid &projectID, const QString &brief);
    Q_INVOKABLE void markAccepted(const QString &finalHTML);
    Q_INVOKABLE void closeSessionAsRejected();

    void updateBrief(const QString &brief);
    void recordVariants(const QList<VariantRecord> &variants);
    // Marks the first variant with the page's hash, or adds one promoted.
    void markVariantPromoted(const QString &html, const QString &lane);
    void recordEdit(const QString &kind, const QString &selector, const QString &before, const QString &after);
    void recordComment(double x, double y, const QString &body);
    // Keeps the highest count reported.
    void recordCriticIssueCount(qint64 count);

    // 64 lower-case hex digits of the text's UTF-8 bytes.
    static QString sha256(const QString &text);
    // The names in the page's first "<!-- tokens: [a, b] -->" comment, trimmed
    // of spaces and tabs (not line breaks), empty items dropped.
    static QStringList extractTokensManifest(const QString &page);

signals:
    void activeSessionIDChanged();
    void lastRecordedTSChanged();

private:
    QVariant activeSessionIDValue() const;
    QVariant lastRecordedTSValue() const;
    void finalize(Session session, bool accepted);
    void endInFlight();
    void setActiveSessionID(std::optional<QString> id);

    Clock m_clock;
    QPointer<CaptureService> m_captureService;
    QPointer<ProfileStore> m_profileStore;
    std::optional<QString> m_activeSessionID;
    std::optional<QDateTime> m_lastRecordedTS;
    std::optional<Session> m_inFlight;
};
