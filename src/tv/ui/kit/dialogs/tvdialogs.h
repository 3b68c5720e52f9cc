#pragma once

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// Opens television dialogs (QML singleton TvDialogs). A dialog file's root
// is a TvDialog; it closes with a result (finish(value)) or without one
// (Back, a tap outside when it allows that), which arrives as an invalid
// QVariant (undefined in QML).
class TvDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int openCount READ openCount NOTIFY openCountChanged)
public:
    static TvDialogs &instance();
    static TvDialogs *create(QQmlEngine *, QJSEngine *);

    // file: a QML file URL, or a file name of Zelvo.Tv.Kit ("TvConfirmDialog").
    // Opens over anchor's window with the properties; completes when it closed.
    static QCoro::Task<QVariant> show(QQuickItem *anchor, QString file, QVariantMap properties);
    // The same for QML; done(result) is called once.
    Q_INVOKABLE void open(QQuickItem *anchor, const QString &file, const QVariantMap &properties,
                          const QJSValue &done);

    // The same for C++ callers that take the result in a function.
    static void open(QQuickItem *anchor, const QString &file, const QVariantMap &properties,
                     std::function<void(const QVariant &)> done);

    int openCount() const { return _open; }

    // The URL a file name stands for.
    static QUrl fileUrl(const QString &file);

Q_SIGNALS:
    void openCountChanged();

private:
    TvDialogs() = default;
    // Makes and opens the dialog; done gets its result once (at once, as
    // closed without one, when it cannot be made). The opened popup, or null.
    QObject *_make(QQuickItem *anchor, const QString &file, const QVariantMap &properties,
                   std::function<void(const QVariant &)> done);
    void _count(int delta);

    int _open = 0;
};

} // namespace zelvo
