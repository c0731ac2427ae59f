#pragma once

#include "DesignCanvas/DesignPageMessage.h"
#include "DesignProjects/DesignToolbarState.h"

#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

class ScriptMessageChannel;
class QQmlWebChannel;

// The studio side of one design web view (DesignWebHost.qml): it serves the
// page, reloads only when the page text changed, sends the active tool into
// the page after every update, decides which navigations the view takes, and
// turns the page's messages into the four canvas events and the page's box. Main thread only.
class DesignPageBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY htmlChanged)
    Q_PROPERTY(QString activeTool READ activeTool WRITE setActiveTool NOTIFY activeToolChanged)
    // Where the view loads the page from; a new address for every new text.
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY pageUrlChanged)
    Q_PROPERTY(QObject *webChannel READ webChannel CONSTANT)
    // Where the shown page's root box lies in the view, as the page last
    // reported it; empty until it does.
    Q_PROPERTY(QRectF pageBox READ pageBox NOTIFY pageBoxChanged)
    // The shown page's outside addresses that Local only kept it from
    // loading, and the one line that says so ("Local only is on — 2 outside
    // images and fonts not loaded"); 0 and empty for none.
    Q_PROPERTY(int refusedOutsideLoads READ refusedOutsideLoads NOTIFY refusedOutsideLoadsChanged)
    Q_PROPERTY(QString localOnlyLine READ localOnlyLine NOTIFY refusedOutsideLoadsChanged)

public:
    explicit DesignPageBridge(QObject *parent = nullptr);
    ~DesignPageBridge() override;

    // The script that sets `tool` in the page; it answers null, or the text
    // of the exception the page's tool setter threw.
    static QString toolCall(DesignToolbarState::Tool tool);
    static QString toolScriptSource();

    const QString &html() const { return m_lastHTML; }
    void setHtml(const QString &html);
    QString activeTool() const { return DesignToolbarState::rawValue(m_tool); }
    // An unknown raw value reads as "select".
    void setActiveTool(const QString &raw);
    const QUrl &pageUrl() const { return m_pageUrl; }
    const QRectF &pageBox() const { return m_pageBox; }
    int refusedOutsideLoads() const { return int(m_refusedLoads.size()); }
    QString localOnlyLine() const;
    static QString localOnlyLine(int refusedLoads);
    QObject *webChannel() const;
    // The channel client with its shim, which the canvas profile injects
    // with the tool script.
    static QString bridgeScript();

    // Brings the view up to date: a reload when the text differs from the
    // last loaded one, and the tool call in every case.
    Q_INVOKABLE void update(const QString &html, const QString &tool);
    // The answer of a tool call the view ran.
    Q_INVOKABLE void reportToolCall(const QVariant &result);
    // The main frame may load its own page and move within it; a frame
    // inside it may load what the canvas's request guard allows. A frame
    // that Local only keeps back counts among the refused loads.
    Q_INVOKABLE bool acceptsNavigation(const QUrl &url, bool mainFrame);

    // One message as the page posted it.
    void receive(const QJsonValue &body);

signals:
    void htmlChanged();
    void activeToolChanged();
    void pageUrlChanged();
    void pageBoxChanged();
    void refusedOutsideLoadsChanged();
    void toolCallDue(const QString &script);
    // The text of the exception a tool call met in the page, after it was logged.
    void toolCallFailed(const QString &error);
    void commentDrop(double x, double y, const QString &label);
    void textEdit(const QString &selector, const QString &breadcrumb, const QString &before, const QString &after);
    void colorRequest(const QString &selector, const QString &breadcrumb, const QString &prop,
                      const QString &currentRGBA);
    void layerInspect(const QString &selector, const QString &breadcrumb);

private:
    void dispatch(const DesignPageMessage::Message &message);
    void noteRefusedLoad(const QUrl &page, const QUrl &address);

    QString m_page;
    QString m_lastHTML;
    DesignToolbarState::Tool m_tool = DesignToolbarState::Tool::select;
    QUrl m_pageUrl;
    QRectF m_pageBox;
    QSet<QUrl> m_refusedLoads;
    QQmlWebChannel *m_channel = nullptr;
    ScriptMessageChannel *m_channelObject = nullptr;
};
