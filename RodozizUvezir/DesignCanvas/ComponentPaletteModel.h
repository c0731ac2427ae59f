#pragma once

#include "Core/ComponentCatalog.h"
#include "Core/ProfileStore.h"
#include "DesignCanvas/BlockRecommender.h"
#include "DesignCanvas/ComponentTileModel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>

#include <chrono>

// What the component palette (ComponentPalette.qml) shows and does: the
// category tabs in the recommender's order, the active category's tiles with
// their highlights, the count, and the one-time coach mark. Its partners come
// from the QML environment and may be absent. One instance per palette: a new
// palette starts again at "Buttons", with no pick and an empty HTML cache.
class ComponentPaletteModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(BlockRecommender *recommender READ recommender WRITE setRecommender NOTIFY partnersChanged)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY partnersChanged)
    // Whether the palette is on screen; its host binds it.
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)

    // Maps of "name", "icon" and "active", in tab order.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(QString activeCategory READ activeCategory NOTIFY tabsChanged)
    Q_PROPERTY(bool userPickedCategory READ userPickedCategory NOTIFY tabsChanged)
    Q_PROPERTY(ComponentTileModel *tiles READ tiles CONSTANT)
    Q_PROPERTY(QString hoveredBlockID READ hoveredBlockID NOTIFY hoveredBlockIDChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY tabsChanged)
    Q_PROPERTY(bool showCoach READ showCoach NOTIFY showCoachChanged)

public:
    static inline const QString initialCategory = QStringLiteral("Buttons");
    static inline const QString coachMarkID = QStringLiteral("blocks");
    static constexpr std::chrono::milliseconds defaultCoachShowDelay{600};
    static constexpr std::chrono::milliseconds defaultCoachDismissDelay{8600};

    explicit ComponentPaletteModel(QObject *parent = nullptr);
    ~ComponentPaletteModel() override;

    void classBegin() override {}
    void componentComplete() override;

    BlockRecommender *recommender() const;
    void setRecommender(BlockRecommender *recommender);
    ProfileStore *profileStore() const;
    void setProfileStore(ProfileStore *store);

    bool isShown() const { return m_shown; }
    void setShown(bool shown);

    // The catalog's categories in the recommender's order (the catalog's own
    // when the recommender has none); names the catalog lacks get no tab.
    QList<ComponentCatalog::Category> orderedCategoriesForUI() const;
    QVariantList tabs() const;
    const QString &activeCategory() const { return m_activeCategory; }
    bool userPickedCategory() const { return m_userPickedCategory; }
    // The blocks of the active category; none for a name the catalog lacks.
    QList<ComponentCatalog::Item> activeItems() const;
    ComponentTileModel *tiles() const { return m_tiles; }
    const QString &hoveredBlockID() const { return m_hovered; }
    QString countText() const;
    bool showCoach() const { return m_showCoach; }

    // A block's HTML, read once per palette; "" when it cannot be read.
    QString cachedSnippet(const ComponentCatalog::Item &item);

    // A tab tap: from now on the active tab no longer follows the recommender.
    Q_INVOKABLE void pickCategory(const QString &name);
    // The pointer entered (true) or left (false) a tile.
    Q_INVOKABLE void hoverBlock(const QString &blockID, bool inside);
    // Hides the coach mark and remembers that it was seen; nothing when it is not showing.
    Q_INVOKABLE void dismissCoach();

    // Both counted from the moment the palette comes on screen.
    void setCoachDelays(std::chrono::milliseconds show, std::chrono::milliseconds dismiss);

signals:
    void partnersChanged();
    void shownChanged();
    void tabsChanged();
    void hoveredBlockIDChanged();
    void showCoachChanged();

private:
    void followOrder();
    void setActiveCategory(const QString &name);
    void refreshTiles();
    void setShowCoach(bool show);

    QPointer<BlockRecommender> m_recommender;
    QPointer<ProfileStore> m_profileStore;
    QList<QMetaObject::Connection> m_recommenderLinks;
    bool m_shown = false;
    QString m_activeCategory = initialCategory;
    bool m_userPickedCategory = false;
    QString m_hovered;
    bool m_showCoach = false;
    QHash<QString, QString> m_snippetCache;
    ComponentTileModel *m_tiles;
    QTimer m_coachShow;
    QTimer m_coachDismiss;
};
