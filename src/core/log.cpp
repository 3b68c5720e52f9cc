#include "core/log.h"

#include "core/redact.h"

#include <QDebug>

namespace zelvo {

void zlog(const char *tag, const QString &text, LogLevel level)
{
    const QString line =
        QLatin1String("[ZELVO][") + QLatin1String(tag) + QLatin1String("] ") + redactUrls(text);
    switch (level) {
    case LogLevel::debug:
        qDebug().noquote() << line;
        break;
    case LogLevel::info:
        qInfo().noquote() << line;
        break;
    case LogLevel::warning:
        qWarning().noquote() << line;
        break;
    }
}

} // namespace zelvo
