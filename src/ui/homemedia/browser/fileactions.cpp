/*
 * Opens and closes the progress dialog shown while a file action runs; open answers a QPointer
 * that close takes back, and a failed creation is logged and answered as null.
 */
#include "ui/homemedia/browser/fileactions.h"

#include "core/log.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace zelvo {

QPointer<QObject> FileActionDialog::open(QQuickItem *anchor, const QString &label)
{
    QQmlEngine *engine = anchor ? qmlEngine(anchor) : nullptr;
    if (!engine || !anchor->window())
        return {};
    QQuickItem *host = anchor->window()->contentItem();
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvo/HomeMedia/FileActionDialog.qml")));
    QObject *dialog = component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(host)}, {QStringLiteral("label"), label}},
        engine->rootContext());
    if (!dialog) {
        zlog("homemedia", QStringLiteral("progress dialog failed: %1").arg(component.errorString()),
             LogLevel::warning);
        return {};
    }
    // The parent given above is a property of the dialog; this QObject parent owns it, so it goes
    // with the window's content item even if close is not called.
    dialog->setParent(host);
    QMetaObject::invokeMethod(dialog, "open");
    return dialog;
}

void FileActionDialog::close(const QPointer<QObject> &dialog)
{
    if (dialog)
        dialog->deleteLater();
}

} // namespace zelvo
