#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>

class QTextDocument;

// Puts `spacing` pixels between the lines of a text editor's document, which
// Qt Quick's text editors cannot do by themselves: every block of the
// document gets that line distance, the text set at the start and each block
// an edit adds alike. A line typed after another inherits its block format,
// so plain typing needs nothing more.
class EditorLineSpacing : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
public:
    explicit EditorLineSpacing(QObject *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

    // The spacing one block of `document` has, for those who check it.
    static qreal blockSpacing(const QTextDocument *document, int blockNumber);

signals:
    void documentChanged();
    void spacingChanged();

private:
    QTextDocument *textDocument() const;
    void apply(int from, int to);

    QPointer<QQuickTextDocument> m_document;
    QMetaObject::Connection m_changes;
    qreal m_spacing = 0;
    bool m_applying = false;
};
