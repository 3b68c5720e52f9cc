#include "tv/ui/kit/tvdialogs.h"

#include <QQmlEngine>

namespace zelvo {

TvDialogs &TvDialogs::instance()
{
    static TvDialogs *dialogs = new TvDialogs;
    return *dialogs;
}

TvDialogs *TvDialogs::create(QQmlEngine *, QJSEngine *)
{
    TvDialogs *dialogs = &instance();
    QQmlEngine::setObjectOwnership(dialogs, QQmlEngine::CppOwnership);
    return dialogs;
}

QCoro::Task<QVariant> TvDialogs::show(QQuickItem *, QString, QVariantMap)
{
    co_return QVariant();
}

void TvDialogs::open(QQuickItem *, const QString &, const QVariantMap &, const QJSValue &) {}

} // namespace zelvo
