// The test run's side of the fuzz targets: feeds every file of a seed
// corpus to its target, so that a reproduction in the tree keeps passing.
// usage: fuzz_replay <target> <corpus folder>
#include "fuzz/fuzztarget.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <cstdio>

namespace zelvo::fuzz {

namespace {

QMap<QByteArray, TargetFn> &targets()
{
    static QMap<QByteArray, TargetFn> table;
    return table;
}

} // namespace

bool registerTarget(const char *name, TargetFn fn)
{
    targets().insert(QByteArray(name), fn);
    return false;
}

} // namespace zelvo::fuzz

int main(int argc, char **argv)
{
    using namespace zelvo::fuzz;
    if (argc != 3 || !targets().contains(argv[1])) {
        std::fprintf(stderr, "usage: fuzz_replay <target> <corpus folder>\ntargets:");
        for (const QByteArray &name : targets().keys())
            std::fprintf(stderr, " %s", name.constData());
        std::fprintf(stderr, "\n");
        return 2;
    }
    quiet();
    const TargetFn fn = targets().value(argv[1]);
    const QDir corpus(QString::fromLocal8Bit(argv[2]));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no seeds in %s\n", argv[2]);
        return 1;
    }
    for (const QString &name : files) {
        QFile file(corpus.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        fn(QByteArrayView(bytes));
    }
    std::printf("%s: %lld seeds replayed\n", argv[1], static_cast<long long>(files.size()));
    return 0;
}
