#include "tools/zelvo-tool/commands.h"
#include "tools/zelvo-tool/redact.h"

namespace zelvo::tool {

const QMap<QString, Command> &commands()
{
    static const QMap<QString, Command> all{
        {QStringLiteral("catalog"),
         {QStringLiteral("catalog [--no-merge] [--show-adult] [--summary] DIR"), runCatalog}},
        {QStringLiteral("redact"),
         {QStringLiteral("redact  (lines of standard input, redacted, to standard output)"), runRedact}},
    };
    return all;
}

} // namespace zelvo::tool
