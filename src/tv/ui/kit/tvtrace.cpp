#include "tv/ui/kit/tvtrace.h"

#include "core/log.h"

namespace zelvo {

bool tvTraceOn()
{
    static const bool on = qEnvironmentVariable("ZELVO_TV_TRACE") == QLatin1String("1");
    return on;
}

void tvTrace(const QString &line)
{
    if (tvTraceOn())
        zlog("tv", line, LogLevel::info);
}

} // namespace zelvo
