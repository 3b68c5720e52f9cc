#include "tools/zelvo-tool/commands.h"
#include "tools/zelvo-tool/redact.h"
#include "tools/zelvo-tool/xtreamdownload.h"

namespace zelvo::tool {

const QMap<QString, Command> &commands()
{
    static const QMap<QString, Command> all{
        {QStringLiteral("catalog"),
         {QStringLiteral("catalog [--no-merge] [--show-adult] [--summary] DIR"), runCatalog}},
        {QStringLiteral("redact"),
         {QStringLiteral("redact  (lines of standard input, redacted, to standard output)"), runRedact}},
        {QStringLiteral("xtream-download"),
         {QStringLiteral("xtream-download BASE USER PASSWORD DIR"),
          [](const QStringList &args) { return runXtreamDownload(args); }}},
    };
    return all;
}

} // namespace zelvo::tool
