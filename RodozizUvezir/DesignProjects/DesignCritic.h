#pragma once

#include <QObject>
#include <QString>

// The reviewer, as the main window's hand-off of each new design sees it.
class DesignCritic : public QObject
{
    Q_OBJECT
public:
    // Keeps a changed design and audits it after a short quiet spell; the same
    // design again (trimmed) is ignored.
    virtual void onDesignChanged(const QString &html) = 0;

protected:
    explicit DesignCritic(QObject *parent = nullptr) : QObject(parent) {}
};
