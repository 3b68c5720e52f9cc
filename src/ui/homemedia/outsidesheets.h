#pragma once

#include "features/remoteaccess/shared.h"
#include "ui/homemedia/outsideaccess.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <exception>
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

// The "remoteChecking" dialog over the context's window; none without one.
QObject *openRemoteChecking(QQuickItem *context);
void closeRemoteChecking(QObject *dialog);

constexpr std::chrono::milliseconds kRemoteProgressDelay(250);

// The task's result (or its error); a dialog that neither a tap outside nor
// Back closes shows only while the task runs past 250 ms.
template <typename T>
QCoro::Task<T> withRemoteProgress(QPointer<QQuickItem> context, QCoro::Task<T> task)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto done = std::make_shared<remote::Shared<bool>>();
    auto outcome = std::make_shared<Outcome>();
    auto watch = [](QCoro::Task<T> t, std::shared_ptr<Outcome> o, std::shared_ptr<remote::Shared<bool>> d) -> QCoro::Task<> {
        try {
            o->value = co_await std::move(t);
        } catch (...) {
            o->error = std::current_exception();
        }
        d->set(true);
    };
    watch(std::move(task), outcome, done);
    const bool early = co_await done->waitFor(kRemoteProgressDelay);
    QObject *dialog = nullptr;
    if (!early && outsidePageShown(context))
        dialog = openRemoteChecking(context);
    co_await *done;
    if (dialog)
        closeRemoteChecking(dialog);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

} // namespace zelvo
