#pragma once

#include "Onboarding/DetectedTool.h"
#include "Onboarding/ToolDetectorService.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>

// What the detected-tools card shows, from the app's one tool detector
// (taken from the QML environment when not set): the subtitle, the rows in
// the detector's order, the empty line and the ready count. The card scans
// when it appears while the detector has no list yet, and its two buttons
// scan again; every scan is the detector's own run, so a card that goes away
// cuts nothing short.
class AutoDetectCardModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ToolDetectorService *detector READ detector WRITE setDetector NOTIFY detectorChanged)
    // The card's own visibility, as the view sees it.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool probing READ probing NOTIFY probingChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY textsChanged)
    // One map per record: name, statusText, dot (a status dot's role) and ready.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY textsChanged)
    Q_PROPERTY(QString readyText READ readyText NOTIFY textsChanged)

public:
    explicit AutoDetectCardModel(QObject *parent = nullptr);

    // The card's texts, from the detector's state.
    static QString title() { return QStringLiteral("Detected on this machine"); }
    static QString subtitle(bool probing, const QList<DetectedTool> &detected);
    // Records whose status is detected.
    static int readyCount(const QList<DetectedTool> &detected);
    // The detail, reason or message; "not installed" for a tool not found.
    static QString statusText(const DetectedTool &tool);
    // The status dot's role: "green", "orange", "red" or "grey".
    static QString dotColor(const ToolStatus &status);

    ToolDetectorService *detector() const { return m_detector; }
    void setDetector(ToolDetectorService *detector);
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    bool probing() const;
    QString subtitle() const;
    QVariantList rows() const;
    QString emptyText() const;
    QString readyText() const;

    // Starts a scan, whatever runs already.
    Q_INVOKABLE void reprobe();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void detectorChanged();
    void shownChanged();
    void probingChanged();
    void rowsChanged();
    void textsChanged();

private:
    // A scan, once shown, only while the detector has no list; a running
    // scan does not count.
    void appear();
    QList<DetectedTool> detectedTools() const;

    QPointer<ToolDetectorService> m_detector;
    bool m_shown = false;
    bool m_complete = false;
};
