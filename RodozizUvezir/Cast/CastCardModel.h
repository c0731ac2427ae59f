#pragma once

#include "Cast/CastPage.h"

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

// What one cast card shows of its cast member at the brain tier the page
// hands it: the skills with their locks, the stars, the counts and the
// portrait file. The portrait is looked up each time the card is built and
// whenever its cast member changes; nothing is cached.
class CastCardModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // A CastPage::CastDef; anything else reads as a cast member without data.
    Q_PROPERTY(QVariant cast READ castValue WRITE setCast NOTIFY castChanged)
    Q_PROPERTY(int brainTier READ brainTier WRITE setBrainTier NOTIFY brainTierChanged)

    Q_PROPERTY(QString agentID READ agentID NOTIFY castChanged)
    Q_PROPERTY(QString name READ name NOTIFY castChanged)
    Q_PROPERTY(QString persona READ persona NOTIFY castChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY castChanged)
    // The first character of the name; empty for an empty name.
    Q_PROPERTY(QString initial READ initial NOTIFY castChanged)
    // One map per skill in display order: id, label, minTier, unlocked and
    // stars (the "★" mark of a locked skill).
    Q_PROPERTY(QVariantList skills READ skills NOTIFY tierRowsChanged)
    Q_PROPERTY(int unlockedCount READ unlockedCount NOTIFY tierRowsChanged)
    Q_PROPERTY(int skillCount READ skillCount NOTIFY castChanged)
    // How many of the three stars are filled.
    Q_PROPERTY(int filledStars READ filledStars NOTIFY tierRowsChanged)
    // "avatar.png" when it is there and reads as an image; empty otherwise.
    Q_PROPERTY(QUrl portraitURL READ portraitURL NOTIFY portraitChanged)
    // The accent deepened just enough for white text to read on it.
    Q_PROPERTY(QColor deepAccent READ deepAccent NOTIFY castChanged)
    // The text drawn on the deep accent and on the portrait: white.
    Q_PROPERTY(QColor onDeepAccent READ onDeepAccent CONSTANT)
    Q_PROPERTY(int starCount READ starCount CONSTANT)
    Q_PROPERTY(double lockedRowOpacity READ lockedRowOpacity CONSTANT)
public:
    static constexpr int maxStars = 3;
    static constexpr double lockedOpacity = 0.55;

    explicit CastCardModel(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    QVariant castValue() const { return QVariant::fromValue(m_cast); }
    const CastPage::CastDef &cast() const { return m_cast; }
    void setCast(const QVariant &cast);
    int brainTier() const { return m_brainTier; }
    void setBrainTier(int tier);

    QString agentID() const { return m_cast.id; }
    QString name() const { return m_cast.name; }
    QString persona() const { return m_cast.persona; }
    QColor accent() const { return m_cast.accent; }
    QString initial() const;
    QVariantList skills() const;
    int unlockedCount() const { return CastPage::unlockedSkillCount(m_cast, m_brainTier); }
    int skillCount() const { return int(m_cast.skills.size()); }
    int filledStars() const;
    QUrl portraitURL() const { return m_portraitURL; }
    QColor deepAccent() const;
    QColor onDeepAccent() const { return QColor(Qt::white); }
    int starCount() const { return maxStars; }
    double lockedRowOpacity() const { return lockedOpacity; }

    // Looks the portrait up again.
    Q_INVOKABLE void refreshPortrait();
    // `ink` made just readable at 4.5:1 when its row is drawn at the locked
    // rows' opacity over `behind`.
    Q_INVOKABLE QColor lockedInk(const QColor &ink, const QColor &behind) const;

signals:
    void castChanged();
    void brainTierChanged();
    void tierRowsChanged();
    void portraitChanged();

private:
    CastPage::CastDef m_cast;
    int m_brainTier = 1;
    bool m_built = false;
    QUrl m_portraitURL;
};
