#pragma once

#include "features/remoteaccess/outsideaccess.h"
#include "features/remoteaccess/remoteprogress.h"
#include "features/remoteaccess/shared.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace zelvo {

// One opening of an outside-access sheet in the sheet frame: the launcher
// reads kind and properties and hands the sheet's answer back.
class OutsideSheetOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by OutsideSheetOpener::show")
    Q_PROPERTY(QQuickItem *anchor READ anchor CONSTANT)
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QVariantMap properties READ properties CONSTANT)
public:
    explicit OutsideSheetOpener(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    // "reach" or "signIn"; the sheet's answer, undefined when it was
    // dismissed or could not open.
    static QCoro::Task<QVariant> show(QPointer<QQuickItem> anchor, QString kind, QVariantMap properties);

    QQuickItem *anchor() const { return _anchor; }
    QString kind() const { return _kind; }
    QVariantMap properties() const { return _properties; }

    Q_INVOKABLE void finish(const QVariant &value);

private:
    QPointer<QQuickItem> _anchor;
    QString _kind;
    QVariantMap _properties;
    std::shared_ptr<remote::Shared<QVariant>> _answer;
};

// Whether the page of `context` is still shown.
bool outsidePageShown(const QPointer<QQuickItem> &context);

// The reach and sign-in sheets over the context's window.
OutsideSheets outsideSheetsFor(QPointer<QQuickItem> context);

QCoro::Task<std::optional<OutsideUse>> askOutsideUse(QPointer<QQuickItem> context, MediaConnection connection,
                                                     QString address, std::optional<MediaReach> current);

// The "remoteChecking" dialog over the context's window, a tap outside and
// Back leaving it open; none while the page is not shown.
RemoteProgressDialog remoteCheckingDialog(QPointer<QQuickItem> context);

} // namespace zelvo
