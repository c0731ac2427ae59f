/*
 * Builds the brain picker's view of one agent: cards() turns each BrainCatalog option into a
 * BrainPickerCard through makeCard, reading selections, progress, status and errors from the
 * attached BrainDownloadManager. Without a manager, the catalog's recommended tier is active and
 * no card counts as installed. Every manager map change is forwarded as cardsChanged, so screens
 * re-read the whole card list. choose() hands a card's option back to the manager.
 */
#include "BrainPickerPresenter.h"

#include "BrainCatalog.h"
#include "BrainDownloadManager.h"

namespace {
using Tier = BrainOption::Tier;
}

QStringList BrainPickerCard::chipTexts() const
{
    QStringList texts;
    for (const Chip &chip : chips)
        texts << chip.text;
    return texts;
}

QStringList BrainPickerCard::badgeLabels() const
{
    QStringList labels;
    for (const Badge &badge : badges)
        labels << badge.label;
    return labels;
}

// "following" is true only while a progress value exists, and progress reads 0 otherwise, so
// screens should test following before drawing a bar.
QVariantMap BrainPickerCard::toVariantMap() const
{
    QVariantList chipList;
    for (const Chip &chip : chips)
        chipList << QVariantMap{{QStringLiteral("text"), chip.text}, {QStringLiteral("role"), chip.role}};
    QVariantList badgeList;
    for (const Badge &badge : badges)
        badgeList << QVariantMap{{QStringLiteral("label"), badge.label}, {QStringLiteral("icon"), badge.icon}};
    return {
        {QStringLiteral("tier"), BrainOption::rawValue(option.tier)},
        {QStringLiteral("sign"), sign},
        {QStringLiteral("label"), option.label},
        {QStringLiteral("description"), option.description},
        {QStringLiteral("isActive"), isActive},
        {QStringLiteral("isRecommended"), isRecommended},
        {QStringLiteral("installed"), installed},
        {QStringLiteral("chips"), chipList},
        {QStringLiteral("badges"), badgeList},
        {QStringLiteral("following"), progress.has_value()},
        {QStringLiteral("progress"), progress.value_or(0)},
        {QStringLiteral("statusLine"), statusLine.value_or(QString())},
        {QStringLiteral("errorLine"), errorLine.value_or(QString())},
        {QStringLiteral("buttonText"), buttonText},
        {QStringLiteral("buttonEnabled"), buttonEnabled},
    };
}

// The machine is measured once here; later measurements need setCapability.
BrainPickerPresenter::BrainPickerPresenter(QObject *parent)
    : QObject(parent)
    , m_capability(SystemCapability::current())
{
}

// Title and cards both depend on the agent, so both signals fire; setting the same id again fires
// nothing.
void BrainPickerPresenter::setAgentID(const QString &agentID)
{
    if (agentID == m_agentID)
        return;
    m_agentID = agentID;
    emit agentIDChanged();
    emit cardsChanged();
}

void BrainPickerPresenter::setManager(BrainDownloadManager *manager)
{
    if (manager == m_manager)
        return;
    // Drops every connection from the old manager to this presenter so its signals no longer
    // refresh these cards.
    if (m_manager)
        m_manager->disconnect(this);
    m_manager = manager;
    if (manager) {
        // Any of the four maps can change a card's chips, bar or lines, so each signal is
        // forwarded.
        for (auto changed : {&BrainDownloadManager::selectionsChanged, &BrainDownloadManager::downloadProgressChanged,
                             &BrainDownloadManager::statusMessageChanged, &BrainDownloadManager::lastErrorChanged})
            connect(manager, changed, this, &BrainPickerPresenter::cardsChanged);
    }
    emit managerChanged();
    emit cardsChanged();
}

void BrainPickerPresenter::setCapability(const SystemCapability &capability)
{
    m_capability = capability;
    emit machineLineChanged();
    emit cardsChanged();
}

QString BrainPickerPresenter::title() const
{
    return BrainCatalog::displayName(m_agentID) + QStringLiteral("'s brain");
}

QString BrainPickerPresenter::subtitle() const
{
    return QStringLiteral("Choose where their brain lives — cloud, full local, partial local, or bundled.");
}

// A selection stored in the manager wins; without a manager, or without a stored choice for this
// agent, the catalog's recommendation for the measured machine is used.
BrainOption::Tier BrainPickerPresenter::activeTier() const
{
    if (m_manager) {
        const auto found = m_manager->selections().constFind(m_agentID);
        if (found != m_manager->selections().cend())
            return *found;
    }
    return BrainCatalog::recommended(m_agentID, m_capability).tier;
}

QString BrainPickerPresenter::activeTierName() const
{
    return footerName(activeTier());
}

QList<BrainPickerCard> BrainPickerPresenter::cards() const
{
    const Tier active = activeTier();
    const Tier recommended = BrainCatalog::recommended(m_agentID, m_capability).tier;
    QList<BrainPickerCard> result;
    for (const BrainOption &option : BrainCatalog::options(m_agentID))
        result << makeCard(option, active, recommended);
    return result;
}

QVariantList BrainPickerPresenter::cardsForScreens() const
{
    QVariantList result;
    for (const BrainPickerCard &card : cards())
        result << card.toVariantMap();
    return result;
}

BrainPickerCard BrainPickerPresenter::makeCard(const BrainOption &option, Tier activeTier, Tier recommendedTier) const
{
    BrainPickerCard card;
    card.option = option;
    card.sign = tierSign(option.tier);
    card.isActive = option.tier == activeTier;
    card.isRecommended = option.tier == recommendedTier;
    // Without a manager no card counts as installed, so every card then offers a download.
    card.installed = m_manager && m_manager->isInstalled(option);
    const bool fits = m_capability.canRun(option.ramRequiredGB);

    if (card.isActive)
        card.chips << BrainPickerCard::Chip{QStringLiteral("Active"), QStringLiteral("accent")};
    if (card.isRecommended)
        card.chips << BrainPickerCard::Chip{QStringLiteral("Recommended"), QStringLiteral("recommended")};
    card.chips << (card.installed ? BrainPickerCard::Chip{QStringLiteral("Installed"), QStringLiteral("installed")}
                                  : BrainPickerCard::Chip{QStringLiteral("Download"), QStringLiteral("secondary")});
    // Options with a RAM requirement of 0 never get the warning, whatever canRun says.
    if (option.ramRequiredGB > 0 && !fits)
        card.chips << BrainPickerCard::Chip{QStringLiteral("Tight on RAM"), QStringLiteral("warning")};

    if (option.sizeBytes > 0)
        card.badges << BrainPickerCard::Badge{byteLabel(option.sizeBytes), QStringLiteral("internaldrive")};
    if (option.ramRequiredGB > 0)
        card.badges << BrainPickerCard::Badge{QStringLiteral("%1 GB RAM").arg(option.ramRequiredGB, 0, 'f', 0),
                                              QStringLiteral("memorychip")};

    if (m_manager) {
        const auto selected = m_manager->selections().constFind(m_agentID);
        const bool isSelection = selected != m_manager->selections().cend() && *selected == option.tier;
        const auto progress = m_manager->downloadProgress().constFind(m_agentID);
        // pullingTier is empty when no pull runs, and an empty optional never equals a tier, so
        // downloadingThis is then false.
        const bool downloadingThis = m_manager->pullingTier(m_agentID) == option.tier;
        // The bar appears only on the stored selection's card, only while that tier is being
        // pulled, and only once a progress value exists.
        if (isSelection && downloadingThis && progress != m_manager->downloadProgress().cend()) {
            card.progress = *progress;
            if (m_manager->statusMessage().contains(m_agentID))
                card.statusLine = m_manager->statusMessage().value(m_agentID);
        }
        // Errors attach to the selected card whether or not a pull is running.
        if (isSelection && m_manager->lastError().contains(m_agentID))
            card.errorLine = QStringLiteral("⚠️ ") + m_manager->lastError().value(m_agentID);
    }

    // Installation decides first: a card that is active but not installed still reads "Download ·
    // use"; installed cards read "Active" or "Use this".
    card.buttonText = !card.installed ? QStringLiteral("Download · use")
                      : card.isActive ? QStringLiteral("Active")
                                      : QStringLiteral("Use this");
    // Only the active, installed card is disabled; an active card without its model stays
    // pressable, so choosing it again calls select.
    card.buttonEnabled = !(card.isActive && card.installed);
    return card;
}

void BrainPickerPresenter::choose(int index)
{
    // Indices follow the catalog's order for this agent; a negative or too-large index, or no
    // manager, is ignored silently.
    const QList<BrainOption> options = BrainCatalog::options(m_agentID);
    if (!m_manager || index < 0 || index >= options.size())
        return;
    m_manager->select(options.at(index));
}

QString BrainPickerPresenter::byteLabel(qint64 bytes)
{
    // Decimal units: 8,900,000,000 bytes gives 8.9 and prints "8.9 GB"; 500,000,000 gives 0.5,
    // falls below 1 and prints "500 MB".
    const double gigabytes = double(bytes) / 1e9;
    if (gigabytes >= 1)
        return QStringLiteral("%1 GB").arg(gigabytes, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 0);
}

QString BrainPickerPresenter::tierSign(Tier tier)
{
    // bundled breaks out to the shared return below, so any value outside the four named tiers
    // also gets the bundled sign.
    switch (tier) {
    case Tier::cloud:
        return QStringLiteral("💎");
    case Tier::full:
        return QStringLiteral("🧠");
    case Tier::partial:
        return QStringLiteral("🪶");
    case Tier::bundled:
        break;
    }
    return QStringLiteral("📦");
}

QString BrainPickerPresenter::footerName(Tier tier)
{
    switch (tier) {
    case Tier::cloud:
        return QStringLiteral("Cloud (Frontier API)");
    case Tier::full:
        return QStringLiteral("Full local · 14B");
    case Tier::partial:
        return QStringLiteral("Partial local · 0.5B");
    case Tier::bundled:
        break;
    }
    return QStringLiteral("Bundled built-in");
}
