/*
 * Lints the studio's QML files for Text, Label, TextArea and TextEdit items whose text is bound to
 * something other than a string literal or qsTr of one, and that set no textFormat. QmlOutline
 * strips comments, then walks the text once while keeping a stack of open declarations. For each
 * declaration it records the type, the text binding and whether it sets textFormat, and a
 * component definition also records its own name. offencesIn first collects the file's own
 * components built on a text type, then reports each qualifying item. The slots run offencesIn on
 * fixed snippets and on every file studioQmlFiles returns.
 */
#include "Core/StudioQmlFiles.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

#include <optional>

namespace {

// One object declaration of a QML file: its type, where it starts, and the
// `text` and `textFormat` bindings written directly inside it.
struct Declaration
{
    // Only the last dotted part of the type is kept, so QtQuick.Controls.Label is stored as Label.
    QString type;
    // The 1-based line where the declaration starts.
    int line = 0;
    // The trimmed value of a text binding made directly inside this declaration, or nullopt if
    // there is none; a later text binding replaces an earlier one.
    std::optional<QString> text;
    // The line of the text binding, which is the line an offence reports.
    int textLine = 0;
    // Set only by a textFormat binding made directly in this declaration; a child's binding sets
    // the child's flag instead.
    bool setsTextFormat = false;
    // `component <name>: <type> { ... }`: a type the file defines itself.
    QString componentName;
};

// Reads the object tree of a QML file as far as this lint needs it: every
// declaration with the bindings written directly in it. Comments are left
// out and strings are kept whole; a binding's value runs to the end of its
// line unless brackets stay open or the line goes on with an operator.
class QmlOutline
{
public:
    // All parsing happens in the constructor, and declarations() only returns the result.
    explicit QmlOutline(const QString &source) : m_text(withoutComments(source)) { read(); }

    const QList<Declaration> &declarations() const { return m_declarations; }

private:
    static QString withoutComments(const QString &source)
    {
        QString out;
        out.reserve(source.size());
        for (qsizetype i = 0; i < source.size();) {
            const QChar c = source.at(i);
            if (c == u'"' || c == u'\'' || c == u'`') {
                const qsizetype end = stringEnd(source, i);
                out += source.mid(i, end - i);
                i = end;
            } else if (source.mid(i, 2) == QLatin1String("//")) {
                // The newline itself is kept, so a binding before the comment still ends on its
                // own line.
                const qsizetype end = source.indexOf(u'\n', i);
                i = end < 0 ? source.size() : end;
            } else if (source.mid(i, 2) == QLatin1String("/*")) {
                const qsizetype close = source.indexOf(QLatin1String("*/"), i + 2);
                const qsizetype end = close < 0 ? source.size() : close + 2;
                // Keeping the block comment's newlines keeps every later line number equal to the
                // source's.
                out += QString(source.mid(i, end - i).count(u'\n'), u'\n');
                i = end;
            } else {
                out += c;
                ++i;
            }
        }
        return out;
    }

    // Just past the string that starts at `start`.
    static qsizetype stringEnd(const QString &text, qsizetype start)
    {
        // A backslash skips the character after it, so an escaped quote does not end the string.
        const QChar quote = text.at(start);
        qsizetype i = start + 1;
        while (i < text.size() && text.at(i) != quote)
            i += text.at(i) == u'\\' ? 2 : 1;
        // An unterminated string ends at the end of the text.
        return std::min(i + 1, text.size());
    }

    int lineAt(qsizetype position) const { return int(QStringView(m_text).left(position).count(u'\n')) + 1; }

    // With lineBreaks false it stops at a newline, for places where a value or brace must be on
    // the same line.
    qsizetype skipBlanks(qsizetype i, bool lineBreaks = true) const
    {
        while (i < m_text.size()
               && (m_text.at(i) == u' ' || m_text.at(i) == u'\t' || m_text.at(i) == u'\r'
                   || (lineBreaks && m_text.at(i) == u'\n')))
            ++i;
        return i;
    }

    // Where a binding's value that starts at `start` ends.
    qsizetype valueEnd(qsizetype start) const
    {
        // A line ending in one of these characters carries the value on to the next line; "a ? b
        // +" continues.
        static const QString goesOnAfter = QStringLiteral("?:+-*/&|,=!<>");
        // A next line starting with one of these continues the value. Unlike goesOnAfter, the set
        // includes . so that .arg(x) continues, and it leaves out , = ! < >.
        static const QString goesOnWith = QStringLiteral("?:+-*/&|.");
        int depth = 0;
        qsizetype i = start;
        while (i < m_text.size()) {
            const QChar c = m_text.at(i);
            if (c == u'"' || c == u'\'' || c == u'`') {
                i = stringEnd(m_text, i);
                continue;
            }
            // Brackets of all three kinds nest together, so a newline inside any of them never
            // ends the value.
            if (c == u'(' || c == u'[' || c == u'{') {
                ++depth;
            } else if (c == u')' || c == u']' || c == u'}') {
                // A closing bracket with nothing open is the enclosing object's brace, so in Text
                // { text: name } the value stops just before the }.
                if (depth == 0)
                    return i;
                --depth;
            } else if (c == u';' && depth == 0) {
                return i;
            } else if (c == u'\n' && depth == 0) {
                const QString before = m_text.mid(start, i - start).trimmed();
                const qsizetype next = skipBlanks(i);
                // For text: a ? b with : c on the next line, the line ends in b, but the next line
                // starts with :, so the value runs on.
                const bool continues = (!before.isEmpty() && goesOnAfter.contains(before.back()))
                                    || (next < m_text.size() && goesOnWith.contains(m_text.at(next)));
                if (!continues)
                    return i;
            }
            ++i;
        }
        // A value that never ends runs to the end of the text.
        return i;
    }

    // Just past the brace that closes the block opened at `open`.
    qsizetype blockEnd(qsizetype open) const
    {
        int depth = 0;
        for (qsizetype i = open; i < m_text.size(); ++i) {
            const QChar c = m_text.at(i);
            if (c == u'"' || c == u'\'' || c == u'`') {
                // The minus one offsets the loop's ++i, which steps past the end of the string.
                i = stringEnd(m_text, i) - 1;
            } else if (c == u'{') {
                ++depth;
            } else if (c == u'}' && --depth == 0) {
                return i + 1;
            }
        }
        return m_text.size();
    }

    // Adds a declaration and pushes its index onto m_open, the stack of declarations whose braces
    // are still open; bindings read afterwards belong to the top of that stack.
    void open(const QString &type, qsizetype at, const QString &componentName = {})
    {
        m_declarations.append({type.section(u'.', -1), lineAt(at), std::nullopt, 0, false, componentName});
        m_open.append(m_declarations.size() - 1);
    }

    void read()
    {
        // \\G anchors every pattern at the offset passed to match, so a match must start exactly
        // at i.
        static const QRegularExpression name(QStringLiteral("\\G[A-Za-z_][A-Za-z0-9_.]*"));
        static const QRegularExpression objectValue(QStringLiteral("\\G([A-Z][A-Za-z0-9_.]*)\\s*\\{"));
        static const QRegularExpression onDeclaration(QStringLiteral("\\G[A-Z][A-Za-z0-9_.]*\\s+on\\s+[A-Za-z0-9_.]+\\s*\\{"));
        static const QRegularExpression component(QStringLiteral("\\Gcomponent\\s+(\\w+)\\s*:\\s*([A-Za-z0-9_.]+)\\s*\\{"));
        static const QRegularExpression property(QStringLiteral(
            "\\G(?:(?:readonly|required|default)\\s+)*property\\s+[A-Za-z0-9_.<>]+\\s+\\w+\\s*(:)?"));
        qsizetype i = 0;
        while ((i = skipBlanks(i)) < m_text.size()) {
            const QChar c = m_text.at(i);
            // A closing brace ends the innermost open declaration. Braces in function bodies and
            // in bound values are consumed by blockEnd and valueEnd, so they do not reach here.
            if (c == u'}') {
                if (!m_open.isEmpty())
                    m_open.removeLast();
                ++i;
                continue;
            }
            const QRegularExpressionMatch word = name.match(m_text, i);
            // Any character that cannot start a word, such as a stray bracket, is stepped over one
            // at a time.
            if (!word.hasMatch()) {
                ++i;
                continue;
            }
            const QString first = word.captured();
            // These take the rest of their line and declare nothing the lint needs.
            if (first == QLatin1String("import") || first == QLatin1String("pragma") || first == QLatin1String("signal")) {
                const qsizetype end = m_text.indexOf(u'\n', i);
                i = end < 0 ? m_text.size() : end;
                continue;
            }
            // Bodies are skipped whole, so an object literal such as { text: x } inside a function
            // is not read as a binding.
            if (first == QLatin1String("function") || first == QLatin1String("enum")) {
                const qsizetype brace = m_text.indexOf(u'{', i);
                i = brace < 0 ? m_text.size() : blockEnd(brace);
                continue;
            }
            // component Name: Type { opens a declaration of Type carrying Name, which offencesIn
            // treats as a text type when Type is one.
            if (const QRegularExpressionMatch match = component.match(m_text, i); match.hasMatch()) {
                open(match.captured(2), i, match.captured(1));
                i = match.capturedEnd();
                continue;
            }
            if (const QRegularExpressionMatch match = property.match(m_text, i); match.hasMatch()) {
                i = match.capturedEnd();
                // A property declared without a colon has no value to read.
                if (match.captured(1).isEmpty())
                    continue;
                i = skipBlanks(i, false);
                // When a property's value is an object, as in property Text shown: Text { ... },
                // that object is opened as a declaration; any other value is skipped to its end.
                if (const QRegularExpressionMatch object = objectValue.match(m_text, i); object.hasMatch()) {
                    open(object.captured(1), i);
                    i = object.capturedEnd();
                } else {
                    i = valueEnd(i);
                }
                continue;
            }
            // Type on property { ... } is opened as a Behavior, so bindings inside it do not land
            // on the enclosing item.
            if (const QRegularExpressionMatch match = onDeclaration.match(m_text, i); match.hasMatch()) {
                open(QStringLiteral("Behavior"), i);
                i = match.capturedEnd();
                continue;
            }
            const qsizetype after = skipBlanks(word.capturedEnd(), false);
            // A word followed by { on the same line opens an object of that type.
            if (after < m_text.size() && m_text.at(after) == u'{') {
                open(first, i);
                i = after + 1;
                continue;
            }
            if (after < m_text.size() && m_text.at(after) == u':') {
                const qsizetype start = skipBlanks(after + 1, false);
                // When a binding's value is an object, as in contentItem: Text {, that object is
                // opened and read like any other declaration.
                if (const QRegularExpressionMatch object = objectValue.match(m_text, start); object.hasMatch()) {
                    open(object.captured(1), start);
                    i = object.capturedEnd();
                    continue;
                }
                const qsizetype end = valueEnd(start);
                // Only text and textFormat are recorded, and only on the innermost open
                // declaration; bindings outside any declaration are ignored.
                if (!m_open.isEmpty()) {
                    Declaration &owner = m_declarations[m_open.last()];
                    if (first == QLatin1String("text")) {
                        owner.text = m_text.mid(start, end - start).trimmed();
                        owner.textLine = lineAt(i);
                    } else if (first == QLatin1String("textFormat")) {
                        owner.setsTextFormat = true;
                    }
                }
                i = end;
                continue;
            }
            // Anything else, such as a bare word, is stepped past.
            i = word.capturedEnd();
        }
    }

    // The source with comments removed, with the same line numbers as the source; every offset and
    // line refers to it.
    QString m_text;
    QList<Declaration> m_declarations;
    // Indices into m_declarations of the declarations still open, innermost last.
    QList<qsizetype> m_open;
};

} // namespace

// Text from outside the studio's own sources shows as text: every Text,
// Label, TextArea or TextEdit whose text is bound to anything but a string
// literal (or qsTr of one) says how its text is read, so none is taken for
// markup by guess. A type a file defines on one of them counts as it. Where
// markup is meant, the item says so itself (StyledText over a formatter that
// escapes what it did not write), so no item needs an exception here.
class TextFormatLintTest : public QObject
{
    Q_OBJECT

    struct Offence
    {
        // The file as named by the caller, the text binding's line, and at most its first 80
        // characters.
        QString file;
        int line;
        QString text;
    };

    // Matches a whole value that is a single or double quoted string with escapes, or qsTr around
    // one; qsTr("%1 left").arg(count) fails because the pattern is anchored at both ends.
    static bool isLiteral(const QString &value)
    {
        // A quoted string, alone or as qsTr's only argument. (No raw string
        // here: moc cannot read past one.)
        static const QString quoted = QStringLiteral("(?:\"(?:[^\"\\\\]|\\\\.)*\"|'(?:[^'\\\\]|\\\\.)*')");
        // DotMatchesEverythingOption lets the escape's dot also take a backslashed newline.
        static const QRegularExpression literal(QStringLiteral("^(?:%1|qsTr\\(\\s*%1\\s*\\))$").arg(quoted),
                                                QRegularExpression::DotMatchesEverythingOption);
        return literal.match(value).hasMatch();
    }

    // Makes two passes over the outline. The first collects the file's components built on a text
    // type, noting whether each sets textFormat. The second reports each text-type or own-type
    // declaration whose text is bound to a non-literal, unless the declaration or its component
    // sets textFormat.
    static QList<Offence> offencesIn(const QString &file, const QString &source)
    {
        static const QStringList textTypes{QStringLiteral("Text"), QStringLiteral("Label"), QStringLiteral("TextArea"),
                                           QStringLiteral("TextEdit")};
        const QmlOutline outline(source);
        // The file's own types built on a text type, and whether they fix the format themselves.
        QHash<QString, bool> ownTextTypes;
        for (const Declaration &declaration : outline.declarations()) {
            if (!declaration.componentName.isEmpty() && textTypes.contains(declaration.type))
                ownTextTypes.insert(declaration.componentName, declaration.setsTextFormat);
        }
        QList<Offence> offences;
        for (const Declaration &declaration : outline.declarations()) {
            const bool textType = textTypes.contains(declaration.type);
            const bool ownType = ownTextTypes.contains(declaration.type);
            // Declarations of other types, such as Button, are skipped even when their text is
            // bound.
            if ((!textType && !ownType) || !declaration.text || declaration.setsTextFormat
                || (ownType && ownTextTypes.value(declaration.type)) || isLiteral(*declaration.text))
                continue;
            offences.append({file, declaration.textLine, declaration.text->left(80)});
        }
        return offences;
    }

private slots:
    // Each row pairs a QML snippet with the lines of the text bindings expected to be reported, in
    // order.
    void findsUnformattedBoundTexts_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("bound") << "Item {\n  Text { text: model.name }\n}" << QList<int>{2};
        QTest::newRow("literal and qsTr") << "Item {\n  Text { text: \"a\" }\n  Label { text: qsTr('b') }\n}"
                                          << QList<int>{};
        QTest::newRow("qsTr with arguments") << "Label {\n  text: qsTr(\"%1 left\").arg(count)\n}" << QList<int>{2};
        QTest::newRow("format set") << "TextArea {\n  text: draft\n  textFormat: TextEdit.PlainText\n}"
                                    << QList<int>{};
        QTest::newRow("format set after a long binding")
            << "TextEdit {\n  text: a ? b\n      : c\n  textFormat: TextEdit.PlainText\n}" << QList<int>{};
        QTest::newRow("a child's format is not its own")
            << "Text {\n  text: name\n  Text { text: \"x\"; textFormat: Text.PlainText }\n}" << QList<int>{2};
        QTest::newRow("as a property's value")
            << "Button {\n  text: title\n  contentItem: Text {\n    text: parent.text\n  }\n}" << QList<int>{4};
        QTest::newRow("a button's own text") << "Button { text: title }" << QList<int>{};
        QTest::newRow("in a comment") << "Item {\n  // Text { text: name }\n  /* Label { text: x } */\n}"
                                      << QList<int>{};
        QTest::newRow("braces in strings")
            << "Item {\n  Text { text: \"}\" + name; textFormat: Text.PlainText }\n  Label { text: \"{\" + other }\n}"
            << QList<int>{3};
        QTest::newRow("a file's own text type")
            << "Item {\n  component Caption: Text { font.pixelSize: 11 }\n  Caption { text: model.title }\n}"
            << QList<int>{3};
        QTest::newRow("an own type that sets the format")
            << "Item {\n  component Caption: Text { textFormat: Text.PlainText }\n  Caption { text: model.title }\n}"
            << QList<int>{};
        QTest::newRow("functions and properties")
            << "Item {\n  function f() { return { text: x } }\n  property Text shown: Text { text: y }\n"
               "  readonly property string s: \"a\"\n}"
            << QList<int>{3};
    }
    void findsUnformattedBoundTexts()
    {
        QFETCH(QString, qml);
        QFETCH(QList<int>, lines);
        QList<int> found;
        // The file name is arbitrary, because only the reported lines are compared.
        for (const Offence &offence : offencesIn(QStringLiteral("x.qml"), qml))
            found << offence.line;
        QCOMPARE(found, lines);
    }

    void viewsSayHowTheyReadBoundTexts()
    {
        QList<Offence> offences;
        const QList<StudioQmlFile> files = studioQmlFiles();
        for (const StudioQmlFile &file : files) {
            // An empty text would pass with no offences, so an unread file is caught here.
            QVERIFY2(!file.text.isEmpty(), qPrintable(file.relative));
            offences << offencesIn(file.relative, file.text);
        }
        // More than 30 files guards against the list coming back nearly empty and the lint passing
        // on nothing.
        QVERIFY(files.size() > 30);
        // One line each: a failure message alone would be cut short.
        for (const Offence &offence : std::as_const(offences))
            qWarning("%s:%d: text: %s", qPrintable(offence.file), offence.line, qPrintable(offence.text));
        // The count goes in the failure message, and each offence has already been printed on its
        // own line above.
        QVERIFY2(offences.isEmpty(), qPrintable(QStringLiteral("%1 bound texts above leave textFormat unset; set it "
                                                               "(Text.PlainText for text from outside)")
                                                    .arg(offences.size())));
    }
};

DZ_TEST(TextFormatLintTest)

#include "tst_TextFormatLint.moc"
