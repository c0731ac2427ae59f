#pragma once

#include <QObject>
#include <QString>

// Feeds the brain-room page: keeps the values last given to it and sends all
// four after each finished load and on every update. Values given before the
// page is there wait for its load.
class BrainRoomBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(double modelBillions READ modelBillions WRITE setModelBillions NOTIFY modelBillionsChanged)
    Q_PROPERTY(double learnProgress READ learnProgress WRITE setLearnProgress NOTIFY learnProgressChanged)
    Q_PROPERTY(QString thoughtsJSON READ thoughtsJSON WRITE setThoughtsJSON NOTIFY thoughtsJSONChanged)
    // The page wrapped in its head, read once; empty without a readable page.
    Q_PROPERTY(QString document READ document CONSTANT)

public:
    explicit BrainRoomBridge(QObject *parent = nullptr);

    QString state() const { return m_state; }
    void setState(const QString &state);
    double modelBillions() const { return m_modelBillions; }
    void setModelBillions(double billions);
    double learnProgress() const { return m_learnProgress; }
    void setLearnProgress(double progress);
    QString thoughtsJSON() const { return m_thoughts; }
    void setThoughtsJSON(const QString &json);
    QString document() const { return m_document; }

    // The bundle's "brain-room.html" inside the page head, or empty when the
    // first file found cannot be read as UTF-8 (no later one is tried).
    static QString loadRoomDocument();

    Q_INVOKABLE void pageLoaded();
    Q_INVOKABLE void pageLost();

signals:
    void stateChanged();
    void modelBillionsChanged();
    void learnProgressChanged();
    void thoughtsJSONChanged();
    // A script for the page; the view runs it and ignores its result.
    void script(const QString &source);

private:
    void scheduleUpdate();
    void push();

    QString m_state = QStringLiteral("idle");
    double m_modelBillions = 7.0;
    double m_learnProgress = 1.0;
    QString m_thoughts = QStringLiteral("[]");
    QString m_document;
    bool m_loaded = false;
    bool m_updateScheduled = false;
};
