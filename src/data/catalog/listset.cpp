#include "data/catalog/listset.h"

#include "core/fileworker.h"
#include "core/log.h"
#include "core/privatefile.h"
#include "data/catalog/catalogbuild.h"
#include "data/catalog/listfiles.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace zelvo {

namespace {

// The manifest: {"v": 1, "gen": n} once a commit is complete; while one is
// pending also "staging" (the folder's name) and "files". Each state has a
// new generation or a new form, so a reader that finds the same bytes
// before and after reading knows that no commit came in between.
struct Manifest {
    qint64 generation = 0;
    QString staging;
    QStringList files;
};

QByteArray readManifestBytes(const QString &dir, bool *found = nullptr)
{
    QFile file(QDir(dir).filePath(QLatin1String(ListSet::manifestName)));
    const bool opened = file.open(QIODevice::ReadOnly);
    if (found)
        *found = opened || file.exists();
    return opened ? file.readAll() : QByteArray();
}

// A damaged manifest counts as none: the folder's files are the set.
Manifest parseManifest(const QByteArray &bytes)
{
    Manifest manifest;
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    manifest.generation = object.value(QLatin1String("gen")).toInteger();
    const QString staging = object.value(QLatin1String("staging")).toString();
    // Only a folder directly inside the account folder is ever named.
    if (!staging.isEmpty() && !staging.contains(u'/') && !staging.contains(u'\\') && staging != QLatin1String("..")
        && staging != QLatin1String(".")) {
        manifest.staging = staging;
        for (const QJsonValue &name : object.value(QLatin1String("files")).toArray())
            manifest.files.append(name.toString());
    }
    return manifest;
}

Manifest readManifest(const QString &dir)
{
    return parseManifest(readManifestBytes(dir));
}

void writeManifest(const QString &dir, const Manifest &manifest)
{
    QJsonObject object{{QStringLiteral("v"), 1}, {QStringLiteral("gen"), manifest.generation}};
    if (!manifest.staging.isEmpty()) {
        object.insert(QStringLiteral("staging"), manifest.staging);
        object.insert(QStringLiteral("files"), QJsonArray::fromStringList(manifest.files));
    }
    writePrivateFile(dir, QLatin1String(ListSet::manifestName),
                     QJsonDocument(object).toJson(QJsonDocument::Compact), PrivateFile::Temp::named);
}

} // namespace

const QStringList &ListSet::listFiles()
{
    static const QStringList names{
        QLatin1String(listfile::liveCategories), QLatin1String(listfile::vodCategories),
        QLatin1String(listfile::seriesCategories), QLatin1String(listfile::liveStreams),
        QLatin1String(listfile::vodStreams), QLatin1String(listfile::series),
    };
    return names;
}

QString ListSet::makeStaging(const QString &dir, const QString &prefix)
{
    for (int n = 1; n < 1000; ++n) {
        const QString path = QDir(dir).filePath(prefix + QString::number(n));
        if (!QFileInfo::exists(path) && QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return path;
    }
    throw std::runtime_error(QStringLiteral("cannot create a staging folder in %1").arg(dir).toStdString());
}

void ListSet::commit(const QString &dir, const QString &staging, const QStringList &files)
{
    const QDir folder(dir);
    const QDir staged(staging);
    // The new files must be on the disk before the manifest names them.
    for (const QString &name : files)
        syncFile(staged.filePath(name));
    syncFolder(staging);

    const Manifest previous = readManifest(dir);
    Manifest pending;
    pending.generation = previous.generation + 1;
    pending.staging = QFileInfo(staging).fileName();
    pending.files = files;
    writeManifest(dir, pending); // the commit point
    // A commit that was left pending is superseded now, and its staging
    // folder with it.
    if (!previous.staging.isEmpty() && previous.staging != pending.staging)
        QDir(folder.filePath(previous.staging)).removeRecursively();

    try {
        for (const QString &name : files)
            replaceFile(staged.filePath(name), folder.filePath(name));
        writeManifest(dir, Manifest{pending.generation, {}, {}});
    } catch (const std::exception &error) {
        zlog("lists",
             QStringLiteral("the lists of %1 are committed but not all moved in place (%2); they are read "
                            "from %3 until the next refresh")
                 .arg(dir, QString::fromLocal8Bit(error.what()), pending.staging),
             LogLevel::warning);
        return;
    }
    QDir(staging).removeRecursively();
}

QCoro::Task<void> ListSet::commitLater(QString dir, QString staging, QStringList files)
{
    QFuture<std::exception_ptr> committing = QtConcurrent::run(fileWorker(), [dir, staging, files] {
        try {
            commit(dir, staging, files);
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    });
    const std::exception_ptr error = co_await committing;
    if (error)
        std::rethrow_exception(error);
}

ListSetView::ListSetView(QString dir)
    : _dir(std::move(dir))
    , _manifest(readManifestBytes(_dir, &_hasManifest))
{
    const Manifest manifest = parseManifest(_manifest);
    if (!manifest.staging.isEmpty()) {
        _staging = QDir(_dir).filePath(manifest.staging);
        _pending = manifest.files;
    }
}

bool ListSetView::open(const QString &name, QFile &file) const
{
    // A file of a pending commit is in the staging folder until it is
    // moved into the folder: one or the other holds it, never neither.
    if (!_staging.isEmpty() && _pending.contains(name)) {
        file.setFileName(QDir(_staging).filePath(name));
        if (file.open(QIODevice::ReadOnly) || QFileInfo::exists(file.fileName()))
            return true;
    }
    file.setFileName(QDir(_dir).filePath(name));
    if (file.open(QIODevice::ReadOnly))
        return true;
    return QFileInfo::exists(file.fileName());
}

bool ListSetView::exists(const QString &name) const
{
    if (!_staging.isEmpty() && _pending.contains(name) && QFileInfo::exists(QDir(_staging).filePath(name)))
        return true;
    return QFileInfo::exists(QDir(_dir).filePath(name));
}

bool ListSetView::unchanged() const
{
    bool found = false;
    const QByteArray now = readManifestBytes(_dir, &found);
    return found == _hasManifest && now == _manifest;
}

void ListSetView::keptChanging(const QString &dir)
{
    throw CatalogReadError(
        QStringLiteral("the lists of %1 kept changing while they were read").arg(dir).toStdString());
}

} // namespace zelvo
