#pragma once

// The service's header reads its capture partner through a QPointer inline.
#include "Capture/CaptureService.h"
#include "Knowledge/LocalKnowledgeService.h"

#include <QObject>
#include <QPointer>
#include <QString>

// What the local knowledge card shows, worked out from the service's phase,
// its latest status sentence and its counts of listed and summarised areas.
struct KnowledgeCardRows
{
    // A green dot, the count and the "Review" and "Forget all" buttons.
    bool learned = false;
    QString countText;
    bool statusShown = false;
    bool spinner = false;
    QString statusText;
    // The folder button reads "Learning…", dims and takes no presses.
    bool scanning = false;
    QString buttonText;

    friend bool operator==(const KnowledgeCardRows &, const KnowledgeCardRows &) = default;
};

KnowledgeCardRows knowledgeCardRows(const LocalKnowledgeService::Phase &phase, const QString &lastLine,
                                    int indexedAreas, int summarizedAreas);

// The local knowledge card's view of the service: the rows above, redrawn
// whenever the service publishes, and the card's three buttons. Without a
// service (a page built outside the studio) it is unavailable and does nothing.
class KnowledgeCardModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(bool available READ available NOTIFY serviceChanged)
    Q_PROPERTY(bool learned READ learned NOTIFY rowsChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY rowsChanged)
    Q_PROPERTY(bool statusShown READ statusShown NOTIFY rowsChanged)
    Q_PROPERTY(bool spinner READ spinner NOTIFY rowsChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY rowsChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY rowsChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY rowsChanged)

public:
    explicit KnowledgeCardModel(QObject *parent = nullptr);

    QObject *service() const { return m_service; }
    void setService(QObject *service);
    bool available() const { return m_service != nullptr; }

    KnowledgeCardRows rows() const;
    bool learned() const { return rows().learned; }
    QString countText() const { return rows().countText; }
    bool statusShown() const { return rows().statusShown; }
    bool spinner() const { return rows().spinner; }
    QString statusText() const { return rows().statusText; }
    bool scanning() const { return rows().scanning; }
    QString buttonText() const { return rows().buttonText; }

    Q_INVOKABLE void chooseFolder();
    Q_INVOKABLE void review();
    Q_INVOKABLE void forgetAll();

signals:
    void serviceChanged();
    void rowsChanged();

private:
    QPointer<LocalKnowledgeService> m_service;
};
