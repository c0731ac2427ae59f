/*
 * Renders a ToolStatus for diagnostics as its case name, adding the text in parentheses unless it
 * is notFound.
 */
#include "DetectedTool.h"

#include <QMetaEnum>

QString ToolStatus::toString() const
{
    const QString name = QString::fromLatin1(QMetaEnum::fromType<Case>().valueToKey(int(m_case)));
    return m_case == Case::notFound ? name : QStringLiteral("%1(%2)").arg(name, m_text);
}
