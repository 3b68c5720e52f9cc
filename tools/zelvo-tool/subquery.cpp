/*
 * Two subtitle lookups for the command line: one computes a hash from a file or address, the other
 * splits a file name into query fields. The hash is computed by a coroutine that the command waits
 * for, with its failure carried back as text. Both commands send their result through print, which
 * turns a failed write into exit code 1.
 */
#include "tools/zelvo-tool/subquery.h"

#include "features/subtitles/subtitlequery.h"

#include <QCoroTask>

#include <cstdio>
#include <stdexcept>

namespace zelvo::tool {

namespace {

// An empty error means the run succeeded; hash may still be unset then, which is printed as
// "none".
struct HashRun {
    std::optional<QString> hash;
    QString error;
};

// Exceptions are turned into text here because QCoro::waitFor does not return when the task
// throws. The location is taken by value, so it lives in the coroutine frame across the co_await.
QCoro::Task<HashRun> hashOf(QString location)
{
    HashRun run;
    try {
        auto hashing = openSubtitlesHashOf(location);
        run.hash = co_await hashing;
    } catch (const std::exception &error) {
        run.error = QString::fromStdString(error.what());
    }
    co_return run;
}

bool print(const QByteArray &out, const char *command)
{
    // The flush brings out errors that buffered output would hide until exit.
    if (std::fwrite(out.constData(), 1, size_t(out.size()), stdout) != size_t(out.size()) || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zelvo-tool %s: cannot write standard output\n", command);
        return false;
    }
    return true;
}

// An unset value becomes empty text, which keeps it apart from a real 0.
QString number(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

int runSubHash(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zelvo-tool sub-hash FILE_OR_URL\n");
        return 2;
    }
    const HashRun run = QCoro::waitFor(hashOf(args.first()));
    if (!run.error.isEmpty()) {
        std::fprintf(stderr, "zelvo-tool sub-hash: %s\n", qPrintable(run.error));
        return 1;
    }
    return print(run.hash.value_or(QStringLiteral("none")).toUtf8() + '\n', "sub-hash") ? 0 : 1;
}

int runSubQuery(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zelvo-tool sub-query FILE_NAME\n");
        return 2;
    }
    const SubtitleQuery query = queryFromFileName(args.first(), {}, std::nullopt);
    // The list order is the output order. An unset field keeps its line, so a name without a
    // season prints "season", a tab and nothing more.
    const QList<QPair<const char *, QString>> fields{
        {"title", query.title},
        {"originalTitle", query.originalTitle.value_or(QString())},
        {"year", number(query.year)},
        {"season", number(query.season)},
        {"episode", number(query.episode)},
        {"tmdbId", query.tmdbId ? QString::number(*query.tmdbId) : QString()},
        {"movieHash", query.movieHash.value_or(QString())},
        {"fileName", query.fileName.value_or(QString())},
        {"languages", query.languages.join(QLatin1Char(','))},
    };
    QByteArray out;
    for (const auto &[name, value] : fields)
        out += QByteArray(name) + '\t' + value.toUtf8() + '\n';
    return print(out, "sub-query") ? 0 : 1;
}

} // namespace zelvo::tool
