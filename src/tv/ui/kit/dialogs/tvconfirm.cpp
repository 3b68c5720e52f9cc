#include "tv/ui/kit/dialogs/tvconfirm.h"

#include "tv/ui/kit/dialogs/tvdialogs.h"

#include <QQuickItem>

namespace zelvo {

namespace {

const QString kConfirmFile = QStringLiteral("TvConfirmDialog");

// Only a chosen yes counts: a dialog closed without a result is a no.
bool isYes(const QVariant &result)
{
    return result.typeId() == QMetaType::Bool && result.toBool();
}

} // namespace

QVariantMap TvConfirm::properties(const QString &message, const QString &no, const QString &yes,
                                  const TvConfirmOptions &options)
{
    return {{QStringLiteral("message"), message},
            {QStringLiteral("noText"), no},
            {QStringLiteral("yesText"), yes},
            {QStringLiteral("title"), options.title},
            {QStringLiteral("yesIcon"),
             options.yesIcon.isEmpty() ? QString::fromLatin1(kDefaultYesIcon) : options.yesIcon}};
}

QCoro::Task<bool> showTvConfirm(QQuickItem *context, QString message, QString no, QString yes,
                                TvConfirmOptions options)
{
    const QVariantMap properties = TvConfirm::properties(message, no, yes, options);
    const QVariant result = co_await TvDialogs::show(context, kConfirmFile, properties);
    co_return isYes(result);
}

void TvConfirm::show(QQuickItem *anchor, const QString &message, const QString &no, const QString &yes,
                     const QVariantMap &options, const QJSValue &done)
{
    const TvConfirmOptions parsed{options.value(QStringLiteral("title")).toString(),
                                  options.value(QStringLiteral("yesIcon")).toString()};
    QJSValue callback = done;
    TvDialogs::open(anchor, kConfirmFile, properties(message, no, yes, parsed),
                    [callback](const QVariant &result) mutable {
                        if (callback.isCallable())
                            callback.call({QJSValue(isYes(result))});
                    });
}

} // namespace zelvo
