/*
 * Keeps a bounded list of short texts, seeded with five, and hands them out newest first in a
 * cycle.
 */
#include "DazerorThoughtStream.h"

DazerorThoughtStream::DazerorThoughtStream(QObject *parent)
    : QObject(parent)
    , m_thoughts{QStringLiteral("routing local-first…"), QStringLiteral("saving you tokens"),
                 QStringLiteral("fresh brief ready for Companion"),
                 QStringLiteral("Designer just baked a new skill"),
                 QStringLiteral("the team is listening")}
{
}

DazerorThoughtStream &DazerorThoughtStream::shared()
{
    static DazerorThoughtStream stream;
    return stream;
}

void DazerorThoughtStream::push(const QString &thought)
{
    const QString trimmed = thought.trimmed();
    if (trimmed.isEmpty())
        return;
    m_thoughts.append(trimmed);
    if (m_thoughts.size() > capacity)
        m_thoughts.remove(0, m_thoughts.size() - capacity);
}

QString DazerorThoughtStream::currentThought()
{
    const int count = int(m_thoughts.size());
    if (count == 0)
        return {};
    // With 5 thoughts, cursor 0 gives position 4 (the newest) and cursor 1 gives 3. The modulo
    // keeps a stale cursor in range after pushes change the count.
    const int position = count - 1 - (m_index % count);
    m_index = (m_index + 1) % count;
    return m_thoughts.at(position);
}
