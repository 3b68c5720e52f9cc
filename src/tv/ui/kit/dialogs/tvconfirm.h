#pragma once

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

struct TvConfirmOptions {
    QString title;   // a heading above the message; none when empty
    QString yesIcon; // the yes button's icon; an outlined bin when empty
};

// The television's yes/no dialog over context's window: the message (and
// title), "no" first and focused, then "yes". True only when yes was
// chosen; no, Back and a tap outside give false. Every text is the
// caller's, already in the user's language.
QCoro::Task<bool> showTvConfirm(QQuickItem *context, QString message, QString no, QString yes,
                                TvConfirmOptions options = {});

// The same for QML (singleton TvConfirm): options {title, yesIcon};
// done(bool) is called once.
class TvConfirm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static constexpr const char *kDefaultYesIcon = "delete_outline";

    Q_INVOKABLE void show(QQuickItem *anchor, const QString &message, const QString &no, const QString &yes,
                          const QVariantMap &options, const QJSValue &done);
    // The dialog file's properties.
    static QVariantMap properties(const QString &message, const QString &no, const QString &yes,
                                  const TvConfirmOptions &options);
};

} // namespace zelvo
