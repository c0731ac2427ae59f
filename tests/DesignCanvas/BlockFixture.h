#pragma once

#include "support/TestFiles.h"

#include "Platform/ResourceBundle.h"

#include <QJsonArray>
#include <QTemporaryDir>

// A resource bundle of its own for one test class: a block library of the
// given blocks and nothing else. The catalog reads its library once per
// process, so a class makes its bundle before anything asks the catalog.
class BlockFixture
{
public:
    struct Block
    {
        QString category;
        QString name;
        QStringList tags;
        QByteArray html = "<div>block</div>";
    };

    explicit BlockFixture(const QList<Block> &blocks)
    {
        for (const Block &block : blocks) {
            const QString base = m_bundle.filePath(QStringLiteral("Components/%1/%2").arg(block.category, block.name));
            writeFile(base + QStringLiteral(".html"), block.html);
            const QJsonObject meta{{"id", block.name},
                                   {"category", block.category},
                                   {"intent", block.name},
                                   {"tags", QJsonArray::fromStringList(block.tags)},
                                   {"use_when", ""},
                                   {"avoid_when", ""},
                                   {"uses_tokens", QJsonArray()},
                                   {"wcag_aa", true}};
            writeFile(base + QStringLiteral(".meta.json"), QJsonDocument(meta).toJson());
        }
        if (blocks.isEmpty())
            QDir().mkpath(m_bundle.filePath(QStringLiteral("Souls"))); // a bundle without a library
        ResourceBundle::setRoot(m_bundle.path());
    }
    ~BlockFixture() { ResourceBundle::setRoot({}); }

    QString path(const QString &relative) const { return m_bundle.filePath(relative); }

private:
    QTemporaryDir m_bundle;
};
