#pragma once

#include <QObject>
#include <QStringList>

// The short live thoughts the brand mark shows on hover, newest first, in turn.
// One process-wide instance (`shared`) serves every mark; other instances exist
// only for tests. Main thread only: it has no lock.
class DazerorThoughtStream : public QObject
{
    Q_OBJECT
public:
    static constexpr int capacity = 24;

    explicit DazerorThoughtStream(QObject *parent = nullptr);

    static DazerorThoughtStream &shared();

    // Stores the text trimmed at both ends; blank text is ignored. Only the
    // newest `capacity` entries are kept.
    Q_INVOKABLE void push(const QString &thought);
    // The next thought, newest first, cycling; moves the cursor on.
    Q_INVOKABLE QString currentThought();

    // Oldest first.
    QStringList thoughts() const { return m_thoughts; }
    int cursor() const { return m_index; }

private:
    QStringList m_thoughts;
    int m_index = 0;
};
