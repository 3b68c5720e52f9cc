/*
 * Shows which player shortcuts a settings file yields: the text is decoded, turned into
 * PlayerShortcuts and encoded again, so the output holds the values as read, not the file's own
 * wording. A wrong argument count gives 2, a failed read or write 1.
 */
#include "tools/zelvo-tool/shortcuts.h"

#include "data/jsonfile.h"
#include "data/settings/playershortcuts.h"

#include <QFile>

#include <cstdio>

namespace zelvo::tool {

int runShortcuts(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zelvo-tool shortcuts FILE\n");
        return 2;
    }
    QFile file(args.constFirst());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zelvo-tool shortcuts: cannot read %s: %s\n", qPrintable(args.constFirst()),
                     qPrintable(file.errorString()));
        return 1;
    }
    const QByteArray text = file.readAll();
    // readAll has no failure result of its own, so a read that broke off shows up just here.
    if (file.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "zelvo-tool shortcuts: cannot read %s: %s\n", qPrintable(args.constFirst()),
                     qPrintable(file.errorString()));
        return 1;
    }
    // The settings store reads a value that is no object as the defaults.
    const QCborValue value = JsonFile::decode(text).value_or(QCborValue());
    // An array such as [1] is not a map, so the defaults are printed and the exit code stays 0.
    const PlayerShortcuts shortcuts = value.isMap() ? PlayerShortcuts::fromJson(value.toMap()) : PlayerShortcuts();
    const QByteArray out = JsonFile::encode(shortcuts.toJson()) + '\n';
    if (std::fwrite(out.constData(), 1, size_t(out.size()), stdout) != size_t(out.size()) || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zelvo-tool shortcuts: cannot write standard output\n");
        return 1;
    }
    return 0;
}

} // namespace zelvo::tool
