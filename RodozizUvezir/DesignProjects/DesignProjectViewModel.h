#pragma once

#include <QObject>
#include <QString>

// The current design project as the chat pane sees it: its brief, which the
// iterate chip hands to the revision loop.
class DesignProjectViewModel : public QObject
{
    Q_OBJECT
    // The current project's brief; may be empty.
    Q_PROPERTY(QString brief READ brief WRITE setBrief NOTIFY briefChanged)
public:
    explicit DesignProjectViewModel(QObject *parent = nullptr) : QObject(parent) {}

    const QString &brief() const { return m_brief; }
    void setBrief(const QString &brief)
    {
        if (m_brief == brief)
            return;
        m_brief = brief;
        emit briefChanged();
    }

signals:
    void briefChanged();

private:
    QString m_brief;
};
