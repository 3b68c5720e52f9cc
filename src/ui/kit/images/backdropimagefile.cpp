/*
 * Checks the disk anew at each call and keeps nothing, so a file that is moved or put back changes
 * the next answer. The form without arguments only supplies the application's own store and folder
 * to the other one.
 */
#include "ui/kit/images/backdropimagefile.h"

#include "ui/kit/settingssource.h"
#include "core/apppaths.h"
#include "data/settings/settingsstore.h"

#include <QDir>
#include <QFileInfo>

namespace zelvo {

namespace {

// A directory of that name is no picture.
bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

} // namespace

std::optional<QString> backdropImageFile(const SettingsStore *settings, const QString &supportDir)
{
    if (!settings)
        return std::nullopt;
    const std::optional<QString> stored = settings->backdropImage();
    if (!stored || stored->isEmpty())
        return std::nullopt;
    if (isFile(*stored))
        return stored;
    // Without a slash lastIndexOf() gives -1 and the whole text is the name; a path ending in a
    // slash leaves the name empty.
    const QString name = stored->mid(stored->lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || supportDir.isEmpty())
        return std::nullopt;
    const QString present = QDir(supportDir).filePath(name);
    if (isFile(present))
        return present;
    return std::nullopt;
}

std::optional<QString> backdropImageFile()
{
    return backdropImageFile(appSettingsStore(), AppPaths::supportDir());
}

} // namespace zelvo
