#include "tools/zelvo-tool/commands.h"

#include <cstdio>

namespace zelvo::tool {

int runCatalog(const QStringList &args)
{
    Q_UNUSED(args);
    std::fprintf(stderr, "catalog: not built yet\n");
    return 1;
}

} // namespace zelvo::tool
