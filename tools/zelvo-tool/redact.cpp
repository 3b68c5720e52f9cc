#include "tools/zelvo-tool/redact.h"

#include "core/redact.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace zelvo::tool {

namespace {

// One line without its end; a CRLF line keeps its CR.
bool writeLine(QByteArray line, bool newline)
{
    const bool cr = line.endsWith('\r');
    if (cr)
        line.chop(1);
    QByteArray out = redactUrls(QString::fromUtf8(line)).toUtf8();
    if (cr)
        out += '\r';
    if (newline)
        out += '\n';
    return std::fwrite(out.constData(), 1, size_t(out.size()), stdout) == size_t(out.size());
}

} // namespace

int runRedact(const QStringList &args)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: zelvo-tool redact < input > output\n");
        return 2;
    }
    // Line-buffered, so that a followed log (tail -f | zelvo-tool redact)
    // comes through as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 1 << 16);
    QByteArray line;
    bool ok = true;
    int c;
    while ((c = std::getc(stdin)) != EOF) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        ok = writeLine(line, true) && ok;
        line.clear();
    }
    if (!line.isEmpty())
        ok = writeLine(line, false) && ok;
    if (std::ferror(stdin)) {
        std::fprintf(stderr, "zelvo-tool redact: cannot read standard input\n");
        return 1;
    }
    if (std::fflush(stdout) != 0 || !ok) {
        std::fprintf(stderr, "zelvo-tool redact: cannot write standard output\n");
        return 1;
    }
    return 0;
}

} // namespace zelvo::tool
