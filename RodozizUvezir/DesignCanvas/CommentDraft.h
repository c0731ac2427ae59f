#pragma once

#include <QString>
#include <QUuid>

// The comment being written on the canvas: where it was dropped, as
// fractions of the page, and for which project. The saved comment gets an id
// of its own.
struct CommentDraft
{
    QUuid id;
    QUuid projectID;
    double x = 0;
    double y = 0;
    QString body;

    // "Comment at (42%, 17%)": the fractions as whole percentages, rounded,
    // and as they come when they lie outside the page.
    static QString header(double x, double y);

    friend bool operator==(const CommentDraft &, const CommentDraft &) = default;
};
