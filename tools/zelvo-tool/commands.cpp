#include "tools/zelvo-tool/commands.h"

namespace zelvo::tool {

const QMap<QString, Command> &commands()
{
    static const QMap<QString, Command> all{
        {QStringLiteral("catalog"),
         {QStringLiteral("catalog [--no-merge] [--show-adult] [--summary] DIR"), runCatalog}},
    };
    return all;
}

} // namespace zelvo::tool
