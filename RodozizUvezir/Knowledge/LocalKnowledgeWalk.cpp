#include "LocalKnowledgeWalk.h"

#include "Platform/Graphemes.h"
#include "Platform/Utf8.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalKnowledgeWalk {

namespace {

const QSet<QString> &denyDirNames()
{
    static const QSet<QString> names{
        QStringLiteral(".ssh"),        QStringLiteral(".gnupg"),        QStringLiteral(".aws"),
        QStringLiteral(".kube"),       QStringLiteral(".config"),       QStringLiteral("keychains"),
        QStringLiteral("keychain"),    QStringLiteral("node_modules"),  QStringLiteral(".git"),
        QStringLiteral(".venv"),       QStringLiteral("venv"),          QStringLiteral("__pycache__"),
        QStringLiteral(".cache"),      QStringLiteral("caches"),        QStringLiteral(".trash"),
        QStringLiteral("trash"),       QStringLiteral(".npm"),          QStringLiteral(".cargo"),
        QStringLiteral("pods"),        QStringLiteral(".build"),        QStringLiteral("deriveddata"),
        QStringLiteral(".gradle"),     QStringLiteral("site-packages"), QStringLiteral(".stversions"),
        QStringLiteral(".stfolder"),   QStringLiteral("tmp"),           QStringLiteral("library"),
        QStringLiteral("mail"),        QStringLiteral("messages"),      QStringLiteral("cookies"),
        QStringLiteral("safari"),
    };
    return names;
}

const QStringList &denySubstrings()
{
    static const QStringList fragments{QStringLiteral("secret"),     QStringLiteral("password"),
                                       QStringLiteral("credential"), QStringLiteral("token"),
                                       QStringLiteral("private"),    QStringLiteral(".env")};
    return fragments;
}

const QSet<QString> &textExts()
{
    static const QSet<QString> extensions{
        QStringLiteral("md"),   QStringLiteral("markdown"), QStringLiteral("txt"),  QStringLiteral("rst"),
        QStringLiteral("org"),  QStringLiteral("tex"),      QStringLiteral("py"),   QStringLiteral("js"),
        QStringLiteral("ts"),   QStringLiteral("swift"),    QStringLiteral("java"), QStringLiteral("kt"),
        QStringLiteral("go"),   QStringLiteral("rs"),       QStringLiteral("rb"),   QStringLiteral("c"),
        QStringLiteral("h"),    QStringLiteral("cpp"),      QStringLiteral("cs"),   QStringLiteral("html"),
        QStringLiteral("css"),  QStringLiteral("json"),     QStringLiteral("yaml"), QStringLiteral("yml"),
        QStringLiteral("toml"), QStringLiteral("sh"),       QStringLiteral("sql"),  QStringLiteral("xml"),
        QStringLiteral("csv"),  QStringLiteral("plist"),    QStringLiteral("gradle"),
    };
    return extensions;
}

const QStringList &keyFileHints()
{
    static const QStringList hints{
        QStringLiteral("readme"), QStringLiteral("package.json"), QStringLiteral("pyproject.toml"),
        QStringLiteral("cargo.toml"), QStringLiteral("go.mod"), QStringLiteral("index"), QStringLiteral("main"),
        QStringLiteral("app"), QStringLiteral("notes"), QStringLiteral("todo"), QStringLiteral("plan"),
    };
    return hints;
}

bool containsAny(const QString &text, const QStringList &fragments)
{
    return std::any_of(fragments.begin(), fragments.end(),
                       [&text](const QString &fragment) { return text.contains(fragment); });
}

// Hidden entries and symbolic links are never listed; the name order keeps
// collection and picking the same from one run to the next.
QFileInfoList listing(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                      QDir::Name);
}

// Asked afresh, without following links: a folder swapped for a link after
// it was listed is not entered.
bool isRealFolder(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

void collect(const QString &folder, int depth, int limit, QStringList &candidates)
{
    if (candidates.size() >= limit)
        return;
    const QFileInfoList entries = listing(folder);
    const auto files = std::count_if(entries.begin(), entries.end(), [](const QFileInfo &entry) {
        return !entry.isDir();
    });
    if (files >= minimumFiles)
        candidates.append(folder);
    if (depth <= 0)
        return;
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !isDenied(entry.fileName()) && isRealFolder(entry.filePath()))
            collect(entry.filePath(), depth - 1, limit, candidates);
    }
}

// Opened without following links and without waiting on a pipe; only a
// regular file of at most the excerpt limit is read.
std::optional<QByteArray> readSmallRegularFile(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<QByteArray> result;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= maxExcerptFileBytes) {
        QByteArray bytes(maxExcerptFileBytes + 1, Qt::Uninitialized);
        qsizetype filled = 0;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(descriptor, bytes.data() + filled, size_t(bytes.size() - filled));
            if (got <= 0)
                break;
            filled += got;
        }
        // A file that grew past the limit since it was measured is passed over too.
        if (filled <= maxExcerptFileBytes) {
            bytes.truncate(filled);
            result = bytes;
        }
    }
    ::close(descriptor);
    return result;
}

QList<QFileInfo> pickKeyFiles(const QList<QFileInfo> &files)
{
    QList<QFileInfo> picks;
    for (const QFileInfo &file : files) {
        if (picks.size() >= maxPicks)
            break;
        if (!textExts().contains(file.suffix().toLower()))
            continue;
        if (containsAny(file.fileName().toLower(), keyFileHints()) || picks.size() < freePicks)
            picks.append(file);
    }
    return picks;
}

} // namespace

bool isDenied(const QString &name)
{
    const QString lower = name.toLower();
    if (denyDirNames().contains(lower) || containsAny(lower, denySubstrings()))
        return true;
    static const QStringList keySuffixes{QStringLiteral(".key"), QStringLiteral(".pem"), QStringLiteral(".p12"),
                                         QStringLiteral(".keychain"), QStringLiteral(".kdbx")};
    return std::any_of(keySuffixes.begin(), keySuffixes.end(),
                       [&lower](const QString &suffix) { return lower.endsWith(suffix); })
           || lower.startsWith(QLatin1String("id_rsa")) || lower.startsWith(QLatin1String("id_ed25519"));
}

QRegularExpression secretPattern()
{
    // Key prefixes are the ones their providers publish. The key of a
    // KEY=value line is matched in capitals only, as environment files write
    // it; a lower-case "keyboard=us" is no secret.
    static const QString alternatives = QStringList{
        QStringLiteral("api[_-]?key"),
        QStringLiteral("secret"),
        QStringLiteral("password|passwd"),
        QStringLiteral("BEGIN (RSA|EC|DSA|OPENSSH|PRIVATE|ENCRYPTED)|BEGIN [A-Z ]*PRIVATE KEY"),
        QStringLiteral("sk-[A-Za-z0-9]{20,}|sk-proj-[A-Za-z0-9_-]{20,}"),
        QStringLiteral("(?-i:(AKIA|ASIA)[A-Z0-9]{16})"),
        QStringLiteral("\\bgh[pousr]_[A-Za-z0-9]{36}|\\bgithub_pat_[A-Za-z0-9_]{22,}"),
        QStringLiteral("\\bxox[abprs]-[A-Za-z0-9-]{10,}"),
        QStringLiteral("authorization\\s*:\\s*bearer\\s+\\S{8,}"),
        QStringLiteral("\"[^\"\\n]*token(?![a-rt-z])[^\"\\n]*\"\\s*:\\s*\"[^\"\\n]+\""),
        QStringLiteral("^[ \\t]*(export[ \\t]+)?(?-i:[A-Z0-9_]*(PASS|SECRET|TOKEN|KEY)[A-Z0-9_]*)[ \\t]*=[ \\t]*\\S"),
    }.join(u'|');
    return QRegularExpression(alternatives,
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
}

bool holdsSecret(const QString &text)
{
    return secretPattern().match(text).hasMatch();
}

QStringList collectCandidates(const QString &root, int maxFolders)
{
    QStringList candidates;
    if (isRealFolder(root))
        collect(root, collectDepth, candidateFactor * maxFolders, candidates);
    return candidates;
}

QStringList selectAreas(const QString &root, int maxFolders)
{
    if (maxFolders <= 0 || isDenied(QFileInfo(root).fileName()))
        return {};
    struct Dated
    {
        QString path;
        qint64 time;
    };
    QList<Dated> dated;
    for (const QString &candidate : collectCandidates(root, maxFolders)) {
        const QDateTime modified = QFileInfo(candidate).lastModified();
        dated.append({candidate, modified.isValid() ? modified.toMSecsSinceEpoch()
                                                    : std::numeric_limits<qint64>::min()});
    }
    std::stable_sort(dated.begin(), dated.end(), [](const Dated &a, const Dated &b) { return a.time > b.time; });
    QStringList areas;
    for (const Dated &entry : std::as_const(dated).first(std::min<qsizetype>(dated.size(), maxFolders)))
        areas.append(entry.path);
    return areas;
}

QList<QFileInfo> areaFiles(const QString &area)
{
    QList<QFileInfo> files;
    for (const QFileInfo &entry : listing(area)) {
        if (!entry.isDir() && !isDenied(entry.fileName()))
            files.append(entry);
    }
    return files;
}

QString extensionSummary(const QList<QFileInfo> &files)
{
    QStringList order;
    QHash<QString, int> counts;
    for (const QFileInfo &file : files) {
        const QString suffix = file.suffix().toLower();
        const QString extension = suffix.isEmpty() ? QStringLiteral("(none)") : suffix;
        if (!counts.contains(extension))
            order.append(extension);
        ++counts[extension];
    }
    // Equal counts keep the order the extensions were first met in.
    std::stable_sort(order.begin(), order.end(),
                     [&counts](const QString &a, const QString &b) { return counts.value(a) > counts.value(b); });
    QStringList parts;
    for (const QString &extension : order.first(std::min<qsizetype>(order.size(), extensionsShown)))
        parts.append(extension + QChar(0x00D7) + QString::number(counts.value(extension)));
    return parts.join(QStringLiteral(", "));
}

QString readKeyHeads(const QList<QFileInfo> &files)
{
    const QRegularExpression secrets = secretPattern();
    QStringList excerpts;
    for (const QFileInfo &file : pickKeyFiles(files)) {
        const std::optional<QByteArray> bytes = readSmallRegularFile(file.filePath());
        if (!bytes)
            continue;
        const std::optional<QString> text = Utf8::strictlyDecoded(*bytes);
        if (!text || secrets.match(*text).hasMatch())
            continue;
        excerpts.append(QStringLiteral("--- ") + file.fileName() + QStringLiteral(" ---\n")
                        + Graphemes::left(*text, excerptCharacters));
    }
    return excerpts.join(QStringLiteral("\n\n"));
}

QString rel(const QString &path, const QString &home)
{
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString slugify(const QString &text)
{
    static const QString folded = QStringLiteral("/ .-_");
    QString slug;
    const QString lower = text.normalized(QString::NormalizationForm_C).toLower();
    for (const char32_t codePoint : lower.toUcs4()) {
        if (QChar::isLetterOrNumber(codePoint))
            slug.append(QString::fromUcs4(&codePoint, 1));
        else if (codePoint < 0x80 && folded.contains(QChar(codePoint)))
            slug.append(QLatin1Char('-'));
    }
    while (slug.contains(QLatin1String("--")))
        slug.replace(QLatin1String("--"), QLatin1String("-"));
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    return Graphemes::left(slug, slugCharacters);
}

std::optional<AreaDigest> digest(const QString &area, const QString &home)
{
    const QList<QFileInfo> files = areaFiles(area);
    if (files.size() < minimumFiles)
        return std::nullopt;
    // The relative path names the area in the prompt, its page and the log.
    if (holdsSecret(rel(area, home)))
        return std::nullopt;
    AreaDigest result;
    result.path = area;
    result.rel = rel(area, home);
    result.slug = slugify(result.rel);
    result.fileCount = int(files.size());
    result.extSummary = extensionSummary(files);
    result.heads = readKeyHeads(files);
    return result;
}

} // namespace LocalKnowledgeWalk
