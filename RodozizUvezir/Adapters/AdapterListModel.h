#pragma once

#include "Adapters/DesignerAdapterStatusService.h"

#include <QAbstractListModel>
#include <QPointer>

#include <memory>

class FileRevealer;

// The rows of the trained-adapter list as the popover shows them: the status
// service's recent adapters with their texts worked out, kept in step with
// every refresh of the service.
class AdapterListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(DesignerAdapterStatusService *status READ status WRITE setStatus NOTIFY statusChanged)

public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        ModelNameRole,
        DateTextRole,
        PairsTextRole,
        LaneTextRole,
        LocalLaneRole,
        AdapterPathRole,
    };

    explicit AdapterListModel(QObject *parent = nullptr);
    ~AdapterListModel() override;

    DesignerAdapterStatusService *status() const { return m_status; }
    void setStatus(DesignerAdapterStatusService *status);
    // The desktop's file manager unless replaced.
    void setRevealer(std::shared_ptr<FileRevealer> revealer);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Shows the row's adapter folder in the file manager.
    Q_INVOKABLE void reveal(int row) const;

    // "Mar 1, 09:30" in the current locale and time zone, else the date as
    // recorded, else "—".
    static QString dateText(const AdapterEntry &entry);
    static QString pairsText(const AdapterEntry &entry);
    static QString laneText(AdapterEntry::Lane lane);

signals:
    void statusChanged();

private:
    void reload();

    QPointer<DesignerAdapterStatusService> m_status;
    QList<AdapterEntry> m_entries;
    std::shared_ptr<FileRevealer> m_revealer;
};
