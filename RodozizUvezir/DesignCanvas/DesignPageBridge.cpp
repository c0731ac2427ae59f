/*
 * Connects one design-page web view to the app. Each bridge gets a unique page name, publishes its
 * HTML under it through the shared canvas profile's scheme, and withdraws it on destruction if the
 * profile still exists. update is the single path for both HTML and tool changes: it republishes
 * only when the HTML differs, and every call emits a tool-call script for the view to run, whose
 * result comes back through reportToolCall. Messages from the page arrive over the web channel and
 * are parsed and sent out as signals, and refused outside loads for the current page are collected
 * for a status line.
 */
#include "DesignPageBridge.h"

#include "DesignCanvasProfile.h"
#include "DesignProjects/DesignPageScheme.h"
#include "DesignProjects/DesignRequestGuard.h"
#include "Platform/Diagnostics.h"
#include "Platform/ScriptMessageChannel.h"
#include "Platform/ScriptMessageShim.h"

#include <QFile>
#include <QQmlWebChannel>

namespace {

QString nextDesignPageName()
{
    // A process-wide counter gives page1, page2 and so on, so names never repeat within a run.
    static quint64 pages = 0;
    return QStringLiteral("page%1").arg(++pages);
}

// Merges the lambdas into one visitor, so std::visit in dispatch picks a handler per message type.
template<class... Handlers>
struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};

} // namespace

DesignPageBridge::DesignPageBridge(QObject *parent)
    : QObject(parent)
    , m_page(nextDesignPageName())
    , m_channel(new QQmlWebChannel(this))
    , m_channelObject(new ScriptMessageChannel([this](const QJsonValue &body) { receive(body); }, this))
{
    // The channel object is registered under the shim's handler name. Its callback passes every
    // message body to receive.
    m_channel->registerObject(QString::fromLatin1(ScriptMessageShim::handlerName), m_channelObject);
    // The profile reports refusals for every page, and noteRefusedLoad keeps only those for this
    // bridge's page.
    connect(&DesignCanvasProfile::shared(), &DesignCanvasProfile::outsideLoadRefused, this,
            &DesignPageBridge::noteRefusedLoad);
}

DesignPageBridge::~DesignPageBridge()
{
    // existing is used instead of shared, so a bridge destroyed after the profile is gone does not
    // recreate it.
    if (DesignCanvasProfile *profile = DesignCanvasProfile::existing())
        profile->pages().withdraw(m_page);
}

// The script returns null on success or when the page has no tool setter, and the exception text
// otherwise, which reportToolCall turns into toolCallFailed.
QString DesignPageBridge::toolCall(DesignToolbarState::Tool tool)
{
    // Qt hands a page's exception to nobody: the call catches it and answers its text.
    return QStringLiteral("(function () { try { window.__dazerorSetTool && window.__dazerorSetTool('%1'); "
                          "return null; } catch (e) { return String(e); } })()")
        .arg(DesignToolbarState::rawValue(tool));
}

QString DesignPageBridge::toolScriptSource()
{
    // Read once from the resources and kept. If the file cannot be opened, the empty result is
    // kept too.
    static const QString source = [] {
        QFile file(QStringLiteral(":/rodozizuvezir/DesignCanvas/DesignToolScript.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return source;
}

QString DesignPageBridge::bridgeScript()
{
    return ScriptMessageShim::source();
}

QObject *DesignPageBridge::webChannel() const
{
    return m_channel;
}

void DesignPageBridge::setHtml(const QString &html)
{
    // An HTML change keeps the current tool.
    update(html, activeTool());
}

void DesignPageBridge::setActiveTool(const QString &raw)
{
    // Reuses the last HTML, so only the tool can change and nothing is republished.
    update(m_lastHTML, raw);
}

void DesignPageBridge::update(const QString &html, const QString &tool)
{
    // Unknown or empty raw values fall back to the select tool.
    const DesignToolbarState::Tool chosen =
        DesignToolbarState::toolFromRawValue(tool).value_or(DesignToolbarState::Tool::select);
    if (chosen != m_tool) {
        m_tool = chosen;
        emit activeToolChanged();
    }
    // Publishing again under the same page name gives a new page URL. The refused loads belonged
    // to the old content, so they are emptied.
    if (html != m_lastHTML) {
        m_lastHTML = html;
        m_pageUrl = DesignCanvasProfile::shared().pages().publish(m_page, html);
        const bool hadRefused = !m_refusedLoads.isEmpty();
        m_refusedLoads.clear();
        emit htmlChanged();
        emit pageUrlChanged();
        // Emitted only if there was something to clear.
        if (hadRefused)
            emit refusedOutsideLoadsChanged();
    }
    // Sent on every update, changed or not, so the view applies the current tool each time.
    emit toolCallDue(toolCall(m_tool));
}

void DesignPageBridge::reportToolCall(const QVariant &result)
{
    // Null means the script succeeded or found no tool setter, and an invalid variant carries no
    // result. Neither is reported.
    if (result.isNull() || !result.isValid())
        return;
    Diagnostics::log(QStringLiteral("DesignPlane"), QStringLiteral("setTool JS error: ") + result.toString());
    emit toolCallFailed(result.toString());
}

bool DesignPageBridge::acceptsNavigation(const QUrl &url, bool mainFrame)
{
    // The main frame may show only this bridge's own page, with fragments ignored. Before any HTML
    // is published, every main-frame navigation is refused.
    if (mainFrame)
        return !m_pageUrl.isEmpty() && url.adjusted(QUrl::RemoveFragment) == m_pageUrl;
    // Subframes may never load pages of the design scheme.
    if (url.scheme() == QLatin1String(DesignPageScheme::name))
        return false;
    const DesignRequestGuard::Verdict verdict = DesignRequestGuard::judge(url);
    // Only local-only refusals are recorded for the status line. Other refusals are blocked
    // without a note.
    if (verdict == DesignRequestGuard::Verdict::refusedLocalOnly)
        noteRefusedLoad(m_pageUrl, url);
    return verdict == DesignRequestGuard::Verdict::allowed;
}

void DesignPageBridge::noteRefusedLoad(const QUrl &page, const QUrl &address)
{
    // Refusals for other pages, or before any page exists, are ignored. Fragments are stripped, so
    // the same address with #a and #b counts once.
    if (m_pageUrl.isEmpty() || page.adjusted(QUrl::RemoveFragment) != m_pageUrl)
        return;
    const qsizetype before = m_refusedLoads.size();
    m_refusedLoads.insert(address.adjusted(QUrl::RemoveFragment));
    // A set, so an address refused twice is counted once and signals once.
    if (m_refusedLoads.size() != before)
        emit refusedOutsideLoadsChanged();
}

QString DesignPageBridge::localOnlyLine() const
{
    return localOnlyLine(refusedOutsideLoads());
}

QString DesignPageBridge::localOnlyLine(int refusedLoads)
{
    // 0 gives an empty line, 1 the singular wording, and 3 gives "3 outside images and fonts".
    if (refusedLoads <= 0)
        return {};
    const QString what = refusedLoads == 1 ? QStringLiteral("1 outside image or font")
                                           : QStringLiteral("%1 outside images and fonts").arg(refusedLoads);
    return QStringLiteral("Local only is on — ") + what + QStringLiteral(" not loaded");
}

void DesignPageBridge::receive(const QJsonValue &body)
{
    // Bodies that do not parse as a known message are dropped.
    if (const auto message = DesignPageMessage::parse(body))
        dispatch(*message);
}

void DesignPageBridge::dispatch(const DesignPageMessage::Message &message)
{
    std::visit(Overloaded{
                   [this](const DesignPageMessage::CommentDrop &drop) { emit commentDrop(drop.x, drop.y, drop.label); },
                   [this](const DesignPageMessage::TextEdit &edit) {
                       emit textEdit(edit.selector, edit.breadcrumb, edit.before, edit.after);
                   },
                   [this](const DesignPageMessage::ColorRequest &request) {
                       emit colorRequest(request.selector, request.breadcrumb, request.prop, request.currentRGBA);
                   },
                   [this](const DesignPageMessage::LayerInspect &inspect) {
                       emit layerInspect(inspect.selector, inspect.breadcrumb);
                   },
                   [this](const DesignPageMessage::PageBox &box) {
                       const QRectF rect(box.left, box.top, box.width, box.height);
                       // An identical box is ignored and sends no signal.
                       if (rect == m_pageBox)
                           return;
                       m_pageBox = rect;
                       emit pageBoxChanged();
                   },
               },
               message);
}
