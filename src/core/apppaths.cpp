#include "core/apppaths.h"

#include <QDir>
#include <QStandardPaths>

namespace zelvo {

QString AppPaths::supportDir()
{
    const QString overridden = qEnvironmentVariable("ZELVO_SUPPORT_DIR");
    QString dir = overridden.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : overridden;
    QDir().mkpath(dir);
    return dir;
}

} // namespace zelvo
