/*
 * Turns a picked file into the app's background picture. The static use() copies it on the file
 * worker, then points the settings at the copy and removes the picture it replaces. The QML use()
 * wraps that, turns a std::exception into false and drops the window's decoded pictures on
 * success. The copy comes before the first settings write, so a failed one leaves the backdrop
 * alone.
 */
#include "ui/settings/backdroppicture.h"

#include "core/apppaths.h"
#include "core/fileworker.h"
#include "core/log.h"
#include "data/settings/settingsstore.h"
#include "ui/kit/images/backdropimagefile.h"
#include "ui/kit/settingssource.h"
#include "ui/playback/playbacks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtConcurrent>
#include <stdexcept>

namespace zelvo {

namespace {

BackdropPicture::PickImage &pickHook()
{
    static BackdropPicture::PickImage hook;
    return hook;
}

// Empty when the copy worked, else why not.
QString copyFile(const QString &from, const QString &to)
{
    // QFile::copy() does not overwrite: an existing target counts as a failure. The reason travels
    // back from the worker as a string.
    QFile source(from);
    if (!source.copy(to))
        return source.errorString();
    return {};
}

} // namespace

void BackdropPicture::setPickImage(PickImage pick)
{
    pickHook() = std::move(pick);
}

bool BackdropPicture::pickReplaced()
{
    return bool(pickHook());
}

QString BackdropPicture::pickWithReplacement()
{
    if (!pickHook())
        return {};
    // A failure while picking counts as no picture.
    try {
        return pickHook()().value_or(QString());
    } catch (...) {
        return {};
    }
}

QString BackdropPicture::localPath(const QUrl &chosen)
{
    return chosen.isLocalFile() ? chosen.toLocalFile() : QString();
}

QUrl BackdropPicture::startFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The platform may name a pictures folder that does not exist, hence the isDir() test.
    const QString folder = !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

void BackdropPicture::choose(const QString &kind)
{
    SettingsStore *settings = appSettingsStore();
    const std::optional<AppBackdrop> chosen = backdropFromName(kind);
    if (settings && chosen)
        settings->setBackdrop(*chosen);
}

QString BackdropPicture::copyExtension(const QString &picked)
{
    // From the file's own name: a dot in a folder's name is no extension,
    // and only a picture's extension may end up in the copy's name.
    static const QStringList pictures{
        QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".webp"),
        QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral(".heic"), QStringLiteral(".heif"),
        QStringLiteral(".tif"), QStringLiteral(".tiff")};
    const QString name = QFileInfo(picked).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
    // cat.old.PNG gives .png; a name without a dot, or one ending in .txt, gives .jpg. This
    // affects only the name, as the bytes are copied unchanged.
    return pictures.contains(extension) ? extension : QStringLiteral(".jpg");
}

QString BackdropPicture::targetPath(const QString &supportDir, const QString &picked, qint64 nowMs)
{
    // The time in the name gives a later pick a new path, even for the same file.
    return QDir(supportDir).filePath(QStringLiteral("backdrop_") + QString::number(nowMs) + copyExtension(picked));
}

QCoro::Task<void> BackdropPicture::use(SettingsStore *settings, QString supportDir, QString picked)
{
    QPointer<SettingsStore> store = settings;
    if (!store)
        throw std::runtime_error("no settings");
    const QString target = targetPath(supportDir, picked, QDateTime::currentMSecsSinceEpoch());
    QFuture<QString> copying = QtConcurrent::run(fileWorker(), &copyFile, picked, target);
    const QString failure = co_await copying;
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    // The store can be destroyed during the copy. Nothing refers to the new file yet, so it would
    // be left behind.
    if (!store) {
        QFile::remove(target);
        throw std::runtime_error("the settings went away");
    }
    // Has to be read before setBackdropImage() replaces the stored path, or the old file could no
    // longer be found.
    const std::optional<QString> previous = backdropImageFile(store, supportDir);
    store->setBackdropImage(target);
    store->setBackdropFrame(BackdropFrame());
    // The kind comes last: when it turns to image, the path and framing are already those of the
    // new picture.
    store->setBackdrop(AppBackdrop::image);
    // Compares absolute paths, so that two spellings of one path do not get the new copy deleted.
    if (previous && QFileInfo(*previous).absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
        // A file that will not go only takes some room.
        const QString old = *previous;
        (void)QtConcurrent::run(fileWorker(), [old] { QFile::remove(old); });
    }
}

void BackdropPicture::use(const QString &picked, QQuickItem *owner, const QJSValue &done)
{
    QPointer<QQuickWindow> window = owner ? owner->window() : nullptr;
    // Takes its values as parameters, which a coroutine copies into its frame. Captures would live
    // in the lambda object, which is gone once this method returns.
    auto flow = [](QString picked, QPointer<QQuickWindow> window) -> QCoro::Task<bool> {
        try {
            co_await use(appSettingsStore(), AppPaths::supportDir(), picked);
        } catch (const std::exception &error) {
            zlog("backdrop", QStringLiteral("the picture could not be used: ") + QString::fromUtf8(error.what()),
                 LogLevel::info);
            co_return false;
        }
        // Pictures decoded before are not kept for the new one.
        if (window)
            window->releaseResources();
        co_return true;
    };
    QCoro::Task<bool> task = flow(picked, window);
    Playbacks::answer(std::move(task), owner, done);
}

} // namespace zelvo
