#pragma once

#include <QObject>

#include <memory>

class FolderPicker;

// The lineage overlay's "Connect source": asks for one or more folders,
// connects those not yet connected, and raises `reloadToken` after every
// confirmed choice so the overlay loads its page again with the new tree.
class LineageSourceConnector : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int reloadToken READ reloadToken NOTIFY reloadTokenChanged)

public:
    explicit LineageSourceConnector(QObject *parent = nullptr);
    ~LineageSourceConnector() override;

    int reloadToken() const { return m_reloadToken; }
    void setFolderPicker(std::unique_ptr<FolderPicker> picker);

    Q_INVOKABLE void connectSource();

signals:
    void reloadTokenChanged();

private:
    std::unique_ptr<FolderPicker> m_picker;
    int m_reloadToken = 0;
};
