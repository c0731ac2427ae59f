// The design plane's edits on the page: text edits, layer inspects, the colour tool and keeping the edited page.

#include "DesignPlaneState.h"

#include "Core/ChatColors.h"
#include "Chat/ChatViewModel.h"
#include "DesignCanvas/ColorPanelBridge.h"
#include "DesignCanvas/ColorText.h"
#include "DesignProjects/DesignToolbarState.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Diagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

// Unchanged text and a missing toolbar are skipped. Otherwise the edit is logged with a UTC time,
// and the page snapshot script is emitted so the edited page can be kept.
void DesignPlaneState::handleTextEdit(const QString &selector, const QString &breadcrumb, const QString &before,
                                      const QString &after)
{
    if (before == after || !m_toolbar)
        return;
    m_toolbar->appendEdit(DesignToolbarState::VisualEdit(DesignToolbarState::VisualEdit::Kind::text, selector,
                                                         breadcrumb, before, after,
                                                         QDateTime::currentDateTimeUtc()));
    emit canvasPageDue(canvasPageScript());
}

void DesignPlaneState::handleLayerInspect(const QString &selector, const QString &breadcrumb)
{
    if (m_toolbar) {
        // A layer inspect is logged with an empty "before" and the breadcrumb as its "after".
        m_toolbar->appendEdit(DesignToolbarState::VisualEdit(DesignToolbarState::VisualEdit::Kind::layerInspect,
                                                             selector, breadcrumb, QString(), breadcrumb,
                                                             QDateTime::currentDateTimeUtc()));
    }
    setLayerToast(breadcrumb);
    // Each inspect clears only its own text: a later one with another
    // breadcrumb keeps its full time, the same one again does not extend it.
    QTimer::singleShot(m_layerToastDuration, this, [this, breadcrumb] {
        if (m_layerToast == breadcrumb)
            setLayerToast(QString());
    });
}

void DesignPlaneState::setLayerToast(const QString &text)
{
    // Emits only on a real change.
    if (m_layerToast == text)
        return;
    m_layerToast = text;
    emit layerToastChanged();
}

// ---- Colour tool ----------------------------------------------------------------

bool DesignPlaneState::isColorProperty(const QString &prop)
{
    return prop == QLatin1String("color") || prop == QLatin1String("background-color");
}

// Each value becomes a one-element compact JSON array with its brackets cut off, leaving a quoted
// and escaped string literal. For example, a"b becomes ["a\"b"] and then "a\"b". The script
// returns null on success or the error text, the two cases reportColorApply tells apart.
QString DesignPlaneState::colorScript(const QString &selector, const QString &prop, const QString &css)
{
    // The selector comes from the page, which is model output: as JSON string
    // literals no text can end its string and run as code.
    const auto literal = [](const QString &text) {
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    };
    return QStringLiteral("(function () { try { var el = document.querySelector(%1); "
                          "if (el) { el.style.setProperty(%2, %3); } return null; } "
                          "catch (e) { return String(e); } })()")
        .arg(literal(selector), literal(prop), literal(css));
}

void DesignPlaneState::handleColorRequest(const QString &selector, const QString &breadcrumb, const QString &prop,
                                          const QString &currentRGBA)
{
    // Only color and background-color open the panel.
    if (!isColorProperty(prop))
        return;
    // A current value that ColorText cannot parse starts the picker at ChatColors::blue().
    const QColor initial = ColorText::fromRGBA(currentRGBA).value_or(ChatColors::blue());
    QPointer<DesignPlaneState> self(this);
    // The panel keeps the callback, so it holds a QPointer and does nothing once this state is
    // gone.
    ColorPanelBridge::shared().show(initial, [self, selector, breadcrumb, prop, currentRGBA](const QColor &colour) {
        if (self)
            self->applyColor(selector, breadcrumb, prop, currentRGBA, colour);
    });
}

void DesignPlaneState::applyColor(const QString &selector, const QString &breadcrumb, const QString &prop,
                                  const QString &currentRGBA, const QColor &colour)
{
    // The script is emitted before the edit is logged. Before and after are stored as "prop:
    // value", e.g. "color: " followed by the old RGBA text and then the new css.
    const QString css = ColorText::cssRGBA(colour);
    emit colorScriptDue(colorScript(selector, prop, css));
    if (m_toolbar) {
        m_toolbar->appendEdit(DesignToolbarState::VisualEdit(
            DesignToolbarState::VisualEdit::Kind::color, selector, breadcrumb,
            prop + QStringLiteral(": ") + currentRGBA, prop + QStringLiteral(": ") + css,
            QDateTime::currentDateTimeUtc()));
    }
}

void DesignPlaneState::reportColorApply(const QVariant &result)
{
    // A null or invalid result means the script returned null, i.e. success, so the page snapshot
    // is requested again. Any other value is the error text.
    if (result.isNull() || !result.isValid()) {
        emit canvasPageDue(canvasPageScript());
        return;
    }
    Diagnostics::log(QStringLiteral("DesignPlane"), QStringLiteral("color apply JS error: ") + result.toString());
    emit colorApplyFailed(result.toString());
}

// ---- The edited page ------------------------------------------------------------

QString DesignPlaneState::canvasPageScript()
{
    // Clones the document and strips the tool's marks (data-tool, contenteditable and the flash
    // class) so the kept page carries no editing state. The doctype is rebuilt because outerHTML
    // leaves it out. Any exception gives null.
    return QStringLiteral(
        "(function () { try {"
        " var root = document.documentElement.cloneNode(true);"
        " var body = root.querySelector('body'); if (body) body.removeAttribute('data-tool');"
        " root.querySelectorAll('[contenteditable]').forEach(function (el) { el.removeAttribute('contenteditable'); });"
        " root.querySelectorAll('.__dazeror_layer_flash').forEach(function (el) {"
        "   el.classList.remove('__dazeror_layer_flash'); if (!el.classList.length) el.removeAttribute('class'); });"
        " var type = document.doctype;"
        " var doctype = type ? '<!doctype ' + type.name + (type.publicId ? ' PUBLIC \"' + type.publicId + '\"' : '')"
        "   + (type.systemId ? ' \"' + type.systemId + '\"' : '') + '>\\n' : '';"
        " return doctype + root.outerHTML; } catch (e) { return null; } })()");
}

void DesignPlaneState::keepCanvasPage(const QVariant &result)
{
    // Only a string result is kept, so a null from the snapshot script fails the type check. The
    // toolbar and an artifact key are required, and an empty page is ignored.
    if (!m_toolbar || m_artifact.isEmpty() || result.metaType() != QMetaType::fromType<QString>())
        return;
    const QString page = result.toString();
    if (!page.isEmpty())
        m_toolbar->keepCanvasPage(m_artifact, page);
}
