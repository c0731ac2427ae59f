#pragma once

#include "Orchestration/WorkflowStoreView.h"

#include <QVariantList>

// The training tab: every applied step bound to something in the real
// environment, grouped by the binding's kind. Shown only; nothing here runs,
// opens or reveals what a binding names.
class OrchestrationTrainingModel : public WorkflowStoreView
{
    Q_OBJECT
    // The sections that have rows, in display order, flattened for a list
    // view that makes only what is in sight: each section's heading
    // ("kind" "header", with "section", "symbol" and "header") followed by
    // its cards ("kind" "card", with "section", "stepTitle", "primary",
    // "secondary" and "agent").
    Q_PROPERTY(QVariantList items READ items NOTIFY documentChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY documentChanged)

public:
    struct BindingRow
    {
        QString stepTitle;
        QString primary;
        QString secondary;
        QString agent;
        friend bool operator==(const BindingRow &, const BindingRow &) = default;
    };
    struct Section
    {
        QString title;
        QString symbol;
        QList<BindingRow> rows;
        // "MAC LAUNCHD  ·  2"
        QString header() const;
    };

    using WorkflowStoreView::WorkflowStoreView;

    // The five kinds' sections in display order (on-demand scripts before
    // soul sections), each only when it has rows.
    static QList<Section> sections(const WorkflowState &state);
    // What a card names first: the label, the name, the path, the path, or
    // "file#section".
    static QString primaryText(const WorkflowState::RealEnvBinding &binding);

    QVariantList items() const;
    bool isEmpty() const;
};
