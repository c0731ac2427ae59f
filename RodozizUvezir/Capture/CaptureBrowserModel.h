#pragma once

#include "Capture/CaptureService.h"

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QQmlParserStatus>

#include <functional>

class ProfileStore;

// The rows of the capture browser: the newest captures of today and
// yesterday, read when the sheet asks (`load`, on showing) and after each
// removal, never otherwise. Each row comes with its texts already cut and its
// feedback symbol and colour; the relative time is worked out whenever a row
// is read. Takes the studio's capture service and profile store from the QML
// environment when they are left unset.
class CaptureBrowserModel : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject *captureService READ captureServiceObject WRITE setCaptureServiceObject NOTIFY
                   captureServiceChanged)
    Q_PROPERTY(QObject *profileStore READ profileStoreObject WRITE setProfileStoreObject NOTIFY profileStoreChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Follows the profile's "contribute" flag.
    Q_PROPERTY(QString privacyHeadline READ privacyHeadline NOTIFY privacyHeadlineChanged)

public:
    static constexpr int loadLimit = 50;
    static constexpr int promptLimit = 120;
    static constexpr int responseLimit = 100;

    enum Role {
        AgentRole = Qt::UserRole + 1,
        PromptRole,
        ResponseRole,
        ArtifactPresentRole,
        FeedbackSymbolRole,
        FeedbackColorRole,
        RelativeTimeRole,
        TsRole,
    };
    Q_ENUM(Role)

    using Clock = std::function<QDateTime()>;

    explicit CaptureBrowserModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The capture service's own clock when unset.
    void setClock(Clock clock);
    CaptureService *captureService() const { return m_captureService; }
    void setCaptureService(CaptureService *service);
    ProfileStore *profileStore() const;
    void setProfileStore(ProfileStore *store);
    int count() const { return int(m_records.size()); }
    QString privacyHeadline() const;
    const QList<CaptureService::CaptureRecord> &records() const { return m_records; }

    Q_INVOKABLE void load();
    // Removes by the row's stored time and reply, then reads the list again.
    Q_INVOKABLE void remove(int row);

    // Trimmed, then cut to `limit` user-perceived characters with "…".
    static QString shortened(const QString &text, int limit);
    static QString feedbackSymbol(const QString &feedback);
    static QColor feedbackColor(const QString &feedback);
    // The abbreviated phrase for an ISO-8601 time, else the text unchanged.
    static QString relativeTime(const QString &ts, const QDateTime &now);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void captureServiceChanged();
    void profileStoreChanged();
    void countChanged();
    void privacyHeadlineChanged();

private:
    QObject *captureServiceObject() const;
    void setCaptureServiceObject(QObject *service);
    QObject *profileStoreObject() const;
    void setProfileStoreObject(QObject *store);
    QDateTime now() const;

    Clock m_clock;
    QPointer<CaptureService> m_captureService;
    QPointer<ProfileStore> m_profileStore;
    QMetaObject::Connection m_profileConnection;
    QList<CaptureService::CaptureRecord> m_records;
};
