/*
 * Keeps one process-wide map from page name to QML resource URL, which add() fills and the two
 * lookups read under the same lock.
 */
#include "ui/shell/pageregistry.h"

#include <QHash>
#include <QMutex>

namespace zelvo {

namespace {

struct Table {
    QMutex lock;
    QHash<QString, QUrl> urls;
};

Table &table()
{
    static Table t;
    return t;
}

} // namespace

void PageRegistry::add(const QString &name, const QString &module, const QString &file)
{
    // Module "Zelvo.Browse" becomes the folder "Zelvo/Browse" in the resource path.
    QString path = module;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    const QString fileName = file.isEmpty() ? name + QStringLiteral(".qml") : file;
    const QUrl url(QStringLiteral("qrc:/qt/qml/%1/%2").arg(path, fileName));
    // Taken after the URL is built, so the lock covers just the insert.
    QMutexLocker locked(&table().lock);
    table().urls.insert(name, url);
}

QUrl PageRegistry::url(const QString &name)
{
    QMutexLocker locked(&table().lock);
    return table().urls.value(name);
}

bool PageRegistry::contains(const QString &name)
{
    QMutexLocker locked(&table().lock);
    return table().urls.contains(name);
}

} // namespace zelvo
