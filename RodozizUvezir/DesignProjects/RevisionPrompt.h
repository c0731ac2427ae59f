#pragma once

#include "DesignProjects/DesignComment.h"
#include "DesignProjects/DesignToolbarState.h"

#include <QList>
#include <QString>

#include <optional>

// The chat message that asks the agent to revise the current design after
// the user's work on the canvas: the brief, the design, one line per text or
// colour edit and per comment, and the last inspected layer. Texts go in as
// they are.
namespace RevisionPrompt {

using VisualEdit = DesignToolbarState::VisualEdit;

struct Inputs
{
    QString brief;
    QString html;
    QList<DesignComment> comments;
    QList<VisualEdit> edits;
    std::optional<VisualEdit> lastLayerInspect;
};

// A fraction as a whole percentage, cut toward zero: 0.999 gives "99", 1.5 "150".
QString percentage(double fraction);
// "C<n>. at (<x>%, <y>%): <body>", one per comment, numbered from 1.
QString commentLines(const QList<DesignComment> &comments);
// "T<n>. …" and "C<n>. …" lines numbered by place in the whole log; layer
// inspects keep their number but get no line.
QString editLines(const QList<VisualEdit> &edits);
// Whether there is anything to revise: a comment, or a text or colour edit.
bool hasRevisableWork(const QList<DesignComment> &comments, const QList<VisualEdit> &edits);
QString build(const Inputs &inputs);
// Whether a chat message is a revision this namespace built.
bool isRevisionPrompt(const QString &body);
// What a revision asked for, in a few words ("Revise: 1 comment, 0 edits");
// nothing for any other message.
std::optional<QString> summary(const QString &body);

} // namespace RevisionPrompt
