#pragma once

#include "Chat/ChatViewModel.h"
#include "Core/ProfileStore.h"
#include "Onboarding/CompanionGuide.h"
#include "VoiceInput/VoiceModeService.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QVariantList>

class UserDefaults;

// Everything the companion's chip decides: which form it takes at a stage,
// whether the microphone badge shows and what a long press does, where the
// ambient chip stands and how a drag moves it, and the question box of its
// popover. The view only draws and forwards pointer events. Services left
// unset are taken from the QML environment when the model is built there.
class CompanionChipModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // The raw name of a companion stage ("signUp" … "design"); another text reads as "signUp".
    Q_PROPERTY(QString stage READ stageName WRITE setStage NOTIFY stageChanged)
    Q_PROPERTY(QString bubbleText READ bubbleText NOTIFY stageChanged)
    // The draggable chip with its popover, at "design"; else the chip above its bubble.
    Q_PROPERTY(bool ambient READ ambient NOTIFY stageChanged)

    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY profileStoreChanged)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(VoiceModeService *voiceMode READ voiceMode WRITE setVoiceMode NOTIFY voiceModeChanged)

    Q_PROPERTY(bool showsMicBadge READ showsMicBadge NOTIFY showsMicBadgeChanged)
    Q_PROPERTY(bool longPressDwelling READ longPressDwelling NOTIFY longPressDwellingChanged)
    Q_PROPERTY(int longPressMs READ longPressMs CONSTANT)
    Q_PROPERTY(qreal longPressSlop READ longPressSlop CONSTANT)

    // The ambient chip's stored centre; −1 when it was never placed.
    Q_PROPERTY(double savedX READ savedX NOTIFY savedPositionChanged)
    Q_PROPERTY(double savedY READ savedY NOTIFY savedPositionChanged)
    // The live translation of a drag past its slop; zero otherwise.
    Q_PROPERTY(QPointF dragOffset READ dragOffset NOTIFY dragChanged)
    Q_PROPERTY(bool didDrag READ didDrag NOTIFY dragChanged)

    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
    Q_PROPERTY(bool popoverOpen READ popoverOpen WRITE setPopoverOpen NOTIFY popoverOpenChanged)
    // One map per canned question, in order: label, prompt.
    Q_PROPERTY(QVariantList cannedQuestions READ cannedQuestions CONSTANT)

    Q_PROPERTY(bool breathing READ breathing NOTIFY breathingChanged)
    // The application's state (Qt::ApplicationState), as Qt.application.state gives it.
    Q_PROPERTY(int applicationState READ applicationState WRITE setApplicationState NOTIFY applicationStateChanged)

    // The chip's artwork: the companion's lavender and its disc's gradient.
    Q_PROPERTY(QColor lavender READ lavender CONSTANT)
    Q_PROPERTY(QColor discTop READ discTop CONSTANT)
    Q_PROPERTY(QColor discBottom READ discBottom CONSTANT)

public:
    static inline const QString positionXKey = QStringLiteral("companion.position.x");
    static inline const QString positionYKey = QStringLiteral("companion.position.y");
    static constexpr int longPressDuration = 500;
    static constexpr qreal longPressMovementLimit = 10;
    static constexpr qreal dragSlop = 6;

    explicit CompanionChipModel(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    CompanionGuide::Stage stage() const { return m_stage; }
    QString stageName() const { return CompanionGuide::rawValue(m_stage); }
    void setStage(const QString &raw);
    void setStage(CompanionGuide::Stage stage);
    QString bubbleText() const { return CompanionGuide::bubble(m_stage); }
    bool ambient() const { return m_stage == CompanionGuide::Stage::design; }

    ProfileStore *profileStore() const { return m_profileStore; }
    void setProfileStore(ProfileStore *store);
    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    VoiceModeService *voiceMode() const { return m_voiceMode; }
    void setVoiceMode(VoiceModeService *voiceMode);
    // For tests: the defaults file the position lives in (the studio's own by default).
    void setDefaults(UserDefaults *defaults);

    bool showsMicBadge() const;
    bool longPressDwelling() const { return m_longPressDwelling; }
    int longPressMs() const { return longPressDuration; }
    qreal longPressSlop() const { return longPressMovementLimit; }

    double savedX() const { return m_savedX; }
    double savedY() const { return m_savedY; }
    QPointF dragOffset() const { return m_dragOffset; }
    bool didDrag() const { return m_didDrag; }

    const QString &question() const { return m_question; }
    void setQuestion(const QString &question);
    bool popoverOpen() const { return m_popoverOpen; }
    void setPopoverOpen(bool open);
    QVariantList cannedQuestions() const;

    bool breathing() const { return m_breathing; }
    int applicationState() const { return m_applicationState; }
    void setApplicationState(int state);

    static QColor lavender() { return QColor::fromRgbF(0.61f, 0.44f, 0.94f); }
    static QColor discTop() { return QColor::fromRgbF(0.18f, 0.12f, 0.30f); }
    static QColor discBottom() { return QColor::fromRgbF(0.10f, 0.07f, 0.18f); }

    // The ambient chip's centre in an area of width × height before any drag:
    // the stored place, or the default near the bottom-right corner.
    Q_INVOKABLE QPointF basePosition(qreal width, qreal height) const;
    // Whether a translation has left the click's slop.
    static bool isDrag(qreal dx, qreal dy);
    // Where a drop of the chip from (x, y) by (dx, dy) is stored: x raised to
    // 28 then lowered to width − 28, y raised to 80 then lowered to height − 28.
    static QPointF dropCentre(qreal x, qreal y, qreal dx, qreal dy, qreal width, qreal height);

    // The drag gesture, fed with its translation since the press.
    Q_INVOKABLE void dragMoved(qreal dx, qreal dy);
    // A drag stores the dropped centre; a click toggles the popover.
    Q_INVOKABLE void dragEnded(qreal dx, qreal dy, qreal width, qreal height);
    Q_INVOKABLE void resetPosition();

    // Sends the trimmed question to the companion, closing the popover and
    // emptying the box at once; blank text does nothing.
    Q_INVOKABLE void sendQuestion();
    Q_INVOKABLE void sendCanned(int index);

    // The long press on the chip, fed with the pointer in the chip's own
    // coordinates: it completes after the press has lasted long enough, and
    // fails when the pointer strays too far or is released first.
    Q_INVOKABLE void pressStarted(QPointF at);
    Q_INVOKABLE void pressMoved(QPointF at);
    Q_INVOKABLE void pressEnded();
    // Toggles the voice conversation, in a task of its own, when voice mode
    // is on in the profile and the studio has a voice loop.
    Q_INVOKABLE void longPressCompleted();

    // The view came on screen.
    Q_INVOKABLE void appeared();

signals:
    void stageChanged();
    void profileStoreChanged();
    void chatChanged();
    void voiceModeChanged();
    void showsMicBadgeChanged();
    void longPressDwellingChanged();
    void savedPositionChanged();
    void dragChanged();
    void questionChanged();
    void popoverOpenChanged();
    void breathingChanged();
    void applicationStateChanged();

private:
    UserDefaults &defaults() const;
    void loadPosition();
    void storePosition(double x, double y);
    void setLongPressDwelling(bool dwelling);
    void setBreathing(bool breathing);
    void setDrag(QPointF offset, bool didDrag);

    CompanionGuide::Stage m_stage = CompanionGuide::Stage::signUp;
    QPointer<ProfileStore> m_profileStore;
    QMetaObject::Connection m_profileConnection;
    QPointer<ChatViewModel> m_chat;
    QPointer<VoiceModeService> m_voiceMode;
    UserDefaults *m_defaults = nullptr;

    bool m_longPressDwelling = false;
    QTimer m_longPressTimer;
    QPointF m_pressOrigin;
    double m_savedX = -1;
    double m_savedY = -1;
    QPointF m_dragOffset;
    bool m_didDrag = false;
    QString m_question;
    bool m_popoverOpen = false;
    bool m_breathing = false;
    // Unknown until the first report, which is no change.
    int m_applicationState = -1;
};
