/*
 * Opens QML sheets and a progress dialog from C++ for the outside-access flow. A sheet is awaited
 * as a coroutine: an opener object carries its kind and properties to a QML launcher, and the
 * launcher's answer comes back through a shared value. The functions built on it turn that loose
 * QVariant into typed picks and logins, with an empty optional for a dismissed sheet.
 */
#include "ui/homemedia/servers/outsidesheets.h"

#include "core/log.h"
#include "ui/kit/dialogs/dialogshost.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>

namespace zelvo {

QCoro::Task<QVariant> OutsideSheetOpener::show(QPointer<QQuickItem> anchor, QString kind, QVariantMap properties)
{
    QQmlEngine *engine = anchor ? qmlEngine(anchor) : nullptr;
    if (!engine)
        co_return QVariant();
    auto *opener = new OutsideSheetOpener(anchor);
    // The opener is handed to QML as a property; explicit C++ ownership keeps the engine's garbage
    // collector from deleting it while the sheet is open.
    QQmlEngine::setObjectOwnership(opener, QQmlEngine::CppOwnership);
    opener->_anchor = anchor;
    opener->_kind = kind;
    opener->_properties = properties;
    // The shared answer is held by this coroutine as well as by the opener, so it outlives the
    // opener and can still be read after the opener is deleted.
    auto answer = std::make_shared<remote::Shared<QVariant>>();
    opener->_answer = answer;
    // An anchor that goes takes its opener with it: the sheet counts as dismissed.
    QObject::connect(opener, &QObject::destroyed, [answer] { answer->set(QVariant()); });
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvo/HomeMedia/OutsideSheetLauncher.qml")));
    // The opener is given as an initial property, so it is already set when the launcher's
    // bindings are first evaluated.
    QObject *launcher = component.createWithInitialProperties(
        {{QStringLiteral("opener"), QVariant::fromValue<QObject *>(opener)}}, qmlContext(anchor));
    if (!launcher) {
        zlog("homemedia", QStringLiteral("outside-access sheet not opened: %1").arg(component.errorString()),
             LogLevel::warning);
        // Finishing with an invalid value settles the answer, so the wait below ends as if the
        // sheet had been dismissed, and the opener is deleted as well.
        opener->finish(QVariant());
    } else {
        launcher->setParent(opener);
    }
    const QVariant value = co_await *answer;
    co_return value;
}

void OutsideSheetOpener::finish(const QVariant &value)
{
    // Moving _answer out below leaves it null, which marks the opener as finished: a second call
    // returns here and can't replace the first answer.
    if (!_answer)
        return;
    const std::shared_ptr<remote::Shared<QVariant>> answer = std::move(_answer);
    answer->set(value);
    // Deletion is deferred because the call may come from the launcher, a child of this opener
    // that must not be destroyed while its own code runs.
    deleteLater();
}

bool outsidePageShown(const QPointer<QQuickItem> &context)
{
    return context && context->window() && context->isVisible();
}

OutsideSheets outsideSheetsFor(QPointer<QQuickItem> context)
{
    OutsideSheets sheets;
    sheets.reach = [context](QString shown, std::optional<MediaReach> current,
                             bool signedIn) -> QCoro::Task<std::optional<_ReachPick>> {
        // The inner lambda captures nothing and takes all it needs as parameters, which are copied
        // into the coroutine's frame. Captures would live in the lambda object, which is gone once
        // the task is returned and suspended.
        return [](QPointer<QQuickItem> anchor, QString address, std::optional<MediaReach> now,
                  bool again) -> QCoro::Task<std::optional<_ReachPick>> {
            QVariantMap props;
            props.insert(QStringLiteral("address"), address);
            props.insert(QStringLiteral("current"), now ? wireName(*now) : QString());
            props.insert(QStringLiteral("signedIn"), again);
            const QVariant value = co_await OutsideSheetOpener::show(anchor, QStringLiteral("reach"), props);
            const QString word = value.toString();
            // "again" gives a pick that holds no reach, which differs from the empty optional
            // returned at the end: the first is a choice the user made, the second means no
            // choice.
            if (word == QLatin1String("again"))
                co_return _ReachPick {std::nullopt};
            for (MediaReach reach : {MediaReach::inside, MediaReach::outside, MediaReach::both}) {
                if (word == wireName(reach))
                    co_return _ReachPick {reach};
            }
            // A dismissed sheet gives an invalid QVariant, whose string is empty and ends up here,
            // as does a word that names none of the three reaches.
            co_return std::nullopt;
        }(context, shown, current, signedIn);
    };
    sheets.signIn = [context](QString address, std::optional<QString> user) -> QCoro::Task<std::optional<OutsideLogin>> {
        return [](QPointer<QQuickItem> anchor, QString start, std::optional<QString> name)
                   -> QCoro::Task<std::optional<OutsideLogin>> {
            QVariantMap props;
            props.insert(QStringLiteral("address"), start);
            props.insert(QStringLiteral("username"), name.value_or(QString()));
            const QVariant value = co_await OutsideSheetOpener::show(anchor, QStringLiteral("signIn"), props);
            const QVariantMap login = value.toMap();
            // An invalid QVariant converts to an empty map, so a dismissed sheet is told apart
            // from a login whose fields were left blank, since that map still has its keys.
            if (login.isEmpty())
                co_return std::nullopt;
            co_return OutsideLogin {login.value(QStringLiteral("address")).toString(),
                                    login.value(QStringLiteral("username")).toString(),
                                    login.value(QStringLiteral("password")).toString()};
        }(context, address, user);
    };
    sheets.shown = [context] { return outsidePageShown(context); };
    return sheets;
}

QCoro::Task<std::optional<OutsideUse>> askOutsideUse(QPointer<QQuickItem> context, MediaConnection connection,
                                                     QString address, std::optional<MediaReach> current)
{
    if (!outsidePageShown(context))
        co_return std::nullopt;
    // This calls the overload that takes the sheets, not this function again.
    const std::optional<OutsideUse> use = co_await askOutsideUse(outsideSheetsFor(context), connection, address, current);
    co_return use;
}

namespace {

QObject *openRemoteChecking(QQuickItem *context)
{
    QQuickItem *layer = context ? DialogsHost::layerFor(context) : nullptr;
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!layer || !engine)
        return nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvo/HomeMedia/RemoteCheckingDialog.qml")));
    // The "parent" property places the dialog visually in the layer; setParent below separately
    // makes the layer its owner.
    QObject *dialog = component.createWithInitialProperties({{QStringLiteral("parent"), QVariant::fromValue(layer)}},
                                                            qmlContext(context));
    if (!dialog) {
        zlog("homemedia", QStringLiteral("progress dialog not opened: %1").arg(component.errorString()), LogLevel::warning);
        return nullptr;
    }
    dialog->setParent(layer);
    QMetaObject::invokeMethod(dialog, "open");
    return dialog;
}

void closeRemoteChecking(QObject *dialog)
{
    QMetaObject::invokeMethod(dialog, "close");
    dialog->deleteLater();
}

} // namespace

RemoteProgressDialog remoteCheckingDialog(QPointer<QQuickItem> context)
{
    return [context]() -> std::function<void()> {
        // The page is checked when the dialog is asked for, not when this function object is made,
        // since the page may have gone in between. An empty function tells the caller that nothing
        // was opened and nothing needs closing.
        if (!outsidePageShown(context))
            return {};
        QObject *dialog = openRemoteChecking(context);
        if (!dialog)
            return {};
        return [dialog] { closeRemoteChecking(dialog); };
    };
}

} // namespace zelvo
