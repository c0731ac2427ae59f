/*
 * Presents a voice-capture tags service as chip text, symbol and tooltip, and drives the tag sheet
 * through the canvas state. The readable properties are derived from the service on each read.
 * looksChanged tells QML to re-read them; it is fed by the service's capture, tags and turn-count
 * signals and by its destruction. In the sheet flow, open seeds the canvas draft from the current
 * tags and shows the sheet. Then apply, clear or cancel each hides it again.
 */
#include "VoiceCaptureChip.h"

#include "App/MainCanvasState.h"
#include "Core/QmlEnvironment.h"

namespace {

// Shared by the title and the draft, so the tags {"acme", "ios"} read "acme + ios" in both.
const QString tagJoiner = QStringLiteral(" + ");

} // namespace

VoiceCaptureChip::VoiceCaptureChip(QObject *parent) : QObject(parent) {}

void VoiceCaptureChip::componentComplete()
{
    // Only when QML set no service; componentComplete runs after property assignment.
    if (!m_tags)
        setVoiceTags(QmlEnvironment::lookup<VoiceCaptureTagsService>(this, "VoiceCaptureTagsService"));
}

void VoiceCaptureChip::setCanvasState(MainCanvasState *canvas)
{
    if (m_canvas == canvas)
        return;
    m_canvas = canvas;
    emit canvasStateChanged();
}

void VoiceCaptureChip::setVoiceTags(VoiceCaptureTagsService *tags)
{
    if (m_tags == tags)
        return;
    // Dropping the previous service's connections keeps it from refreshing this chip.
    for (const QMetaObject::Connection &connection : std::as_const(m_tagConnections))
        disconnect(connection);
    m_tagConnections.clear();
    m_tags = tags;
    if (tags) {
        m_tagConnections << connect(tags, &VoiceCaptureTagsService::isCapturingChanged, this,
                                    &VoiceCaptureChip::looksChanged)
                         << connect(tags, &VoiceCaptureTagsService::tagsChanged, this, &VoiceCaptureChip::looksChanged)
                         << connect(tags, &VoiceCaptureTagsService::capturedTurnsThisSessionChanged, this,
                                    &VoiceCaptureChip::looksChanged)
                         << connect(tags, &QObject::destroyed, this, &VoiceCaptureChip::looksChanged);
    }
    emit voiceTagsChanged();
    emit looksChanged();
}

bool VoiceCaptureChip::capturing() const
{
    return m_tags && m_tags->isCapturing();
}

QString VoiceCaptureChip::symbol() const
{
    return capturing() ? QStringLiteral("tag.fill") : QStringLiteral("tag");
}

QString VoiceCaptureChip::title() const
{
    return tagChipTitle(m_tags ? m_tags->tags() : QStringList(), capturing());
}

QString VoiceCaptureChip::detail() const
{
    // capturing() is true only with a service, so m_tags is non-null whenever it is dereferenced
    // here.
    return capturing() ? QStringLiteral("· ") + QString::number(m_tags->capturedTurnsThisSession()) : QString();
}

QString VoiceCaptureChip::tooltip() const
{
    return capturing() ? tagTooltip(true, m_tags->fileSlug(), m_tags->capturedTurnsThisSession())
                       : tagTooltip(false, {}, 0);
}

QString VoiceCaptureChip::tagChipTitle(const QStringList &tags, bool capturing)
{
    return capturing ? tags.join(tagJoiner) : QStringLiteral("Tag capture");
}

QString VoiceCaptureChip::tagTooltip(bool capturing, const QString &slug, int capturedTurns)
{
    if (!capturing) {
        return QStringLiteral("Tag this conversation for training. Examples: \"p42\", \"acme + ios\", "
                              "\"globex + web\". While tags are set, every turn (yours + the agent's) is captured "
                              "to Zode1's training corpus.");
    }
    return QStringLiteral("Tagged capture is LIVE. Every spoken/typed turn between you and the agent writes to "
                          "~/.claude/data/lora-train/learning/voice-capture-") +
           slug + QStringLiteral("-<today>.jsonl. Captured ") + QString::number(capturedTurns) +
           QStringLiteral(" turns this session. Click to edit tags or stop.");
}

void VoiceCaptureChip::open()
{
    // Needs both partners: without tags there is no draft to seed, and without a canvas there is
    // no sheet.
    if (!m_canvas || !m_tags)
        return;
    m_canvas->setTagDraft(m_tags->tags().join(tagJoiner));
    m_canvas->setShowingTagSheet(true);
}

void VoiceCaptureChip::apply()
{
    // The draft reaches the service only when both partners exist, and the service parses the
    // text. The sheet closes whenever a canvas exists, even with no service.
    if (m_tags && m_canvas)
        m_tags->setTagsFromString(m_canvas->tagDraft());
    if (m_canvas)
        m_canvas->setShowingTagSheet(false);
}

void VoiceCaptureChip::clear()
{
    // Tags are cleared even without a canvas; with one, the draft is also emptied and the sheet
    // hidden.
    if (m_tags)
        m_tags->clear();
    if (!m_canvas)
        return;
    m_canvas->setTagDraft(QString());
    m_canvas->setShowingTagSheet(false);
}

void VoiceCaptureChip::cancel()
{
    if (m_canvas)
        m_canvas->setShowingTagSheet(false);
}
