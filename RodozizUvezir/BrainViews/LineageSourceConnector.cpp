/*
 * Lets the user pick folders, adds each one to the shared source registry, and then raises a
 * counter the overlay watches. The picker defaults to a dialog and can be swapped through
 * setFolderPicker. A choice that is not confirmed leaves both the registry and the counter
 * unchanged.
 */
#include "LineageSourceConnector.h"

#include "Knowledge/SourceRegistry.h"
#include "Platform/FolderPicker.h"

LineageSourceConnector::LineageSourceConnector(QObject *parent)
    : QObject(parent)
    , m_picker(std::make_unique<DialogFolderPicker>())
{
}

// Defined here, where FolderPicker is complete, because unique_ptr needs the full type to delete
// it.
LineageSourceConnector::~LineageSourceConnector() = default;

void LineageSourceConnector::setFolderPicker(std::unique_ptr<FolderPicker> picker)
{
    m_picker = std::move(picker);
}

void LineageSourceConnector::connectSource()
{
    const FolderPicker::Request request{QStringLiteral("Connect source"),
                                        QStringLiteral("Choose folder(s) to map as data sources"),
                                        QStringLiteral("Connect")};
    m_picker->chooseFolders(request, this, [this](const std::optional<QStringList> &folders) {
        // An empty optional means the choice was not confirmed.
        if (!folders)
            return;
        // The registry keeps each folder once, in the order chosen.
        for (const QString &folder : *folders)
            SourceRegistry::shared().add(folder);
        // Raised even when every chosen folder was already connected, so any confirmed choice
        // reloads the page.
        ++m_reloadToken;
        emit reloadTokenChanged();
    });
}
