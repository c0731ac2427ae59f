#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QString>

#include <functional>
#include <optional>

// One record file of the adapters in the studio's own folder: a JSON array,
// read whole and saved whole. A file that is there but cannot be used is
// never overwritten: the first save after such a read first moves it aside
// as "<name>.corrupt-<UTC time>", so the records it may still hold survive.
class AdapterRecordFile
{
public:
    using Clock = std::function<QDateTime()>;

    // Larger files are not read: no record list grows anywhere near this.
    static constexpr qint64 largestReadBytes = 16 * 1024 * 1024;

    explicit AdapterRecordFile(QString fileName);

    const QString &fileName() const { return m_fileName; }
    // In AppPaths::appSupport().
    QString path() const;

    // The file's array; nothing when the file is missing or unusable.
    std::optional<QJsonArray> read();
    // The array read held records that do not decode.
    void markUnusable() { m_unusable = true; }
    // Writes the array atomically, owner-only; false with the reason, which
    // is the system's description of the failure.
    bool save(const QJsonArray &array, QString *error);

    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    bool setAside(QString *error);

    QString m_fileName;
    bool m_unusable = false;
    Clock m_clock;
};
