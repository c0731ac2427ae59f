#pragma once

#include "Capture/VoiceCaptureTagsService.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

class MainCanvasState;

// The header's voice-capture chip and the tag sheet it presents: what the
// chip reads, and the sheet's three actions on the canvas's `tagDraft` and
// `showingTagSheet`. The tags service is taken from the QML environment when
// left unset; without one the chip reads "Tag capture" and opens nothing.
class VoiceCaptureChip : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(MainCanvasState *canvasState READ canvasState WRITE setCanvasState NOTIFY canvasStateChanged)
    Q_PROPERTY(VoiceCaptureTagsService *voiceTags READ voiceTags WRITE setVoiceTags NOTIFY voiceTagsChanged)
    Q_PROPERTY(bool capturing READ capturing NOTIFY looksChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY looksChanged)
    Q_PROPERTY(QString title READ title NOTIFY looksChanged)
    // "· <turns>" while capturing, empty otherwise.
    Q_PROPERTY(QString detail READ detail NOTIFY looksChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY looksChanged)
public:
    explicit VoiceCaptureChip(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    MainCanvasState *canvasState() const { return m_canvas; }
    void setCanvasState(MainCanvasState *canvas);
    VoiceCaptureTagsService *voiceTags() const { return m_tags; }
    void setVoiceTags(VoiceCaptureTagsService *tags);

    bool capturing() const;
    QString symbol() const;
    QString title() const;
    QString detail() const;
    QString tooltip() const;

    static QString tagChipTitle(const QStringList &tags, bool capturing);
    static QString tagTooltip(bool capturing, const QString &slug, int capturedTurns);

    // The chip's click: the draft starts from the current tags, then the sheet opens.
    Q_INVOKABLE void open();
    Q_INVOKABLE void apply();
    Q_INVOKABLE void clear();
    // Also the sheet's dismissal by the window: tags and draft stay.
    Q_INVOKABLE void cancel();

signals:
    void canvasStateChanged();
    void voiceTagsChanged();
    void looksChanged();

private:
    QPointer<MainCanvasState> m_canvas;
    QPointer<VoiceCaptureTagsService> m_tags;
    QList<QMetaObject::Connection> m_tagConnections;
};
