/*
 * Keeps every block of a Quick text editor's document at one line spacing. The spacing is applied
 * to the whole text when a document is linked and on each spacing change, and after every content
 * change it is reapplied to the blocks that change touched. m_applying keeps the format merge,
 * which reports a content change of its own, from re-entering apply. The merge either joins the
 * user's last undo step or stays out of the history.
 */
#include "EditorLineSpacing.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

EditorLineSpacing::EditorLineSpacing(QObject *parent)
    : QObject(parent)
{
}

QTextDocument *EditorLineSpacing::textDocument() const
{
    return m_document ? m_document->textDocument() : nullptr;
}

void EditorLineSpacing::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    disconnect(m_changes);
    m_document = document;
    if (QTextDocument *text = textDocument()) {
        m_changes = connect(text, &QTextDocument::contentsChange, this,
                            [this](int position, int, int added) { apply(position, position + added); });
        apply(0, text->characterCount());
    }
    emit documentChanged();
}

void EditorLineSpacing::setSpacing(qreal spacing)
{
    // Adding 1 to both sides lets qFuzzyCompare handle zero, which it cannot compare directly.
    if (qFuzzyCompare(m_spacing + 1, spacing + 1))
        return;
    m_spacing = spacing;
    if (QTextDocument *text = textDocument())
        apply(0, text->characterCount());
    emit spacingChanged();
}

void EditorLineSpacing::apply(int from, int to)
{
    QTextDocument *text = textDocument();
    if (!text || m_applying)
        return;
    // characterCount includes the final paragraph separator, so the last position is one less. For
    // an empty document the count is 1, giving 0.
    const int end = std::max(text->characterCount() - 1, 0);
    const QTextBlock block = text->findBlock(std::clamp(from, 0, end));
    const QTextBlock last = text->findBlock(std::clamp(std::max(from, to), 0, end));
    bool needed = false;
    for (QTextBlock b = block; b.isValid(); b = b.next()) {
        const QTextBlockFormat format = b.blockFormat();
        if (format.lineHeightType() != QTextBlockFormat::LineDistanceHeight
            || !qFuzzyCompare(format.lineHeight() + 1, m_spacing + 1)) {
            needed = true;
            break;
        }
        if (b == last)
            break;
    }
    // When every block in the range already has the spacing, nothing is merged, so no edit is
    // added to the document.
    if (!needed)
        return;

    m_applying = true;
    QTextBlockFormat format;
    format.setLineHeight(m_spacing, QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(text);
    cursor.setPosition(block.position());
    // The selection spans from the first to the last block, so the merge reaches each block in
    // between.
    cursor.setPosition(last.isValid() ? last.position() : block.position(), QTextCursor::KeepAnchor);
    // Fresh text has nothing to undo, so the spacing is no step of its own;
    // after an edit it joins that edit's step.
    const bool fresh = !text->isUndoAvailable();
    if (fresh)
        text->setUndoRedoEnabled(false);
    else
        cursor.joinPreviousEditBlock();
    cursor.mergeBlockFormat(format);
    if (fresh)
        text->setUndoRedoEnabled(true);
    else
        cursor.endEditBlock();
    m_applying = false;
}

qreal EditorLineSpacing::blockSpacing(const QTextDocument *document, int blockNumber)
{
    // Returns 0 for a null document, a block number out of range, or a block whose line height is
    // of another type.
    const QTextBlock block = document ? document->findBlockByNumber(blockNumber) : QTextBlock();
    if (!block.isValid() || block.blockFormat().lineHeightType() != QTextBlockFormat::LineDistanceHeight)
        return 0;
    return block.blockFormat().lineHeight();
}
