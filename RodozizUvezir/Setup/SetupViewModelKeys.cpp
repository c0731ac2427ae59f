// The setup page's API keys, written through the keyring queue, and turning on Personal Voice.

#include "SetupViewModel.h"

#include "KeyringQueue.h"

#include "Core/ProfileStore.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "VoiceOutput/VoiceOutputService.h"

void SetupViewModel::setKeyText(const QString &account, const QString &text)
{
    if (m_keys.value(account) == text)
        return;
    m_keys.insert(account, text);
    if (account == anthropicAccount)
        emit anthropicKeyChanged();
    else if (account == openAIAccount)
        emit openAIKeyChanged();
    else if (account == googleAccount)
        emit googleKeyChanged();
    else if (account == elevenLabsAccount)
        emit elevenLabsKeyChanged();
}

void SetupViewModel::applyLoadedKeys(const QStringList &accounts, const QList<std::optional<QString>> &keys)
{
    for (qsizetype i = 0; i < accounts.size() && i < keys.size(); ++i) {
        const QString &account = accounts.at(i);
        const QString key = keys.at(i).value_or(QString());
        if (m_touchedKeys.contains(account) || key == m_keys.value(account))
            continue;
        setKeyText(account, key);
        commitKey(account, true);
    }
}

void SetupViewModel::editKey(const QString &account, const QString &text)
{
    m_touchedKeys.insert(account);
    if (m_keys.value(account) == text)
        return;
    setKeyText(account, text);
    commitKey(account, false);
}

void SetupViewModel::submitKey(const QString &account)
{
    m_touchedKeys.insert(account);
    commitKey(account, false);
}

// A blank text deletes the item: an empty key would count as a key and make
// every call of its lane fail. A key loaded from the keyring is written back
// as it is, and a blank one is left alone. The voice key is stored trimmed,
// while its field keeps what was typed.
void SetupViewModel::commitKey(const QString &account, bool loaded)
{
    if (!frontierAccounts().contains(account))
        return;
    const QString typed = m_keys.value(account);
    const QString text = account == elevenLabsAccount ? typed.trimmed() : typed;
    const bool blank = text.trimmed().isEmpty();
    if (loaded && blank)
        return;
    const quint64 ticket =
        KeyringQueue::shared().write(account, blank ? std::nullopt : std::optional<QString>(text), m_keyStore);
    m_ownTickets.insert(ticket);
}

void SetupViewModel::keyWritten(quint64 ticket, const QString &account, bool succeeded)
{
    if (!m_ownTickets.remove(ticket))
        return;
    // Both cloud voices follow their key at once.
    if (account == openAIAccount || account == elevenLabsAccount)
        refreshVoicePick();
    if (ticket < m_latestSettledTicket)
        return;
    m_latestSettledTicket = ticket;
    if (m_keysNotSaved != !succeeded) {
        m_keysNotSaved = !succeeded;
        emit keysNotSavedChanged();
    }
}

void SetupViewModel::refreshVoicePick()
{
    if (m_refreshVoicePickOverride)
        m_refreshVoicePickOverride();
    else if (m_voiceOutput)
        m_voiceOutput->refreshVoicePick();
}

// ---- Personal Voice ------------------------------------------------------------

void SetupViewModel::enablePersonalVoice()
{
    startTask(enablePersonalVoiceNow());
}

QCoro::Task<> SetupViewModel::enablePersonalVoiceNow()
{
    return runEnablePersonalVoice(QPointer<SetupViewModel>(this));
}

QCoro::Task<> SetupViewModel::runEnablePersonalVoice(QPointer<SetupViewModel> page)
{
    if (!page)
        co_return;
    // Long-lived: the profile gets its writes even when the page has gone.
    const QPointer<VoiceOutputService> voice = page->m_voiceOutput;
    const QPointer<ProfileStore> profiles = page->m_profileStore;
    if (!voice)
        co_return;
    const bool granted = co_await voice->requestPersonalVoiceAuthorization();
    if (!granted || !voice)
        co_return;
    co_await voice->probePersonalVoice();
    if (!voice)
        co_return;
    const std::optional<SystemVoice> best = voice->bestPersonalVoice();
    if (profiles) {
        profiles->setPersonalVoiceID(best ? best->identifier : QString());
        profiles->setPersonalVoiceEnabled(true);
    }
}
