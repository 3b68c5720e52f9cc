#include "ui/player/sheets/playersheetbridge.h"

#include "ui/kit/dialogs/qmlsheetcall.h"
#include "ui/settings/settingshooks.h"

namespace zelvo {

namespace {

void openSheet(QQuickItem *anchor, const QString &method, QJSValueList arguments,
               const std::function<void(const QVariant &)> &done)
{
    callQmlSheet(anchor, QStringLiteral("Zelvo.Player"), QStringLiteral("PlayerSheets"), method,
                 std::move(arguments), done);
}

} // namespace

void installPlayerSheetBridge()
{
    SettingsHooks &hooks = SettingsHooks::instance();
    hooks.pickSubtitleEncoding = [](QQuickItem *anchor, const QVariant &current,
                                    std::function<void(const QVariant &)> done) {
        openSheet(anchor, QStringLiteral("pickSubtitleEncoding"), {QJSValue(current.toString())}, done);
    };
    hooks.showSubtitleStyleSheet = [](QQuickItem *anchor, const QVariant &,
                                      std::function<void(const QVariant &)> done) {
        openSheet(anchor, QStringLiteral("showSubtitleStyleSheet"), {}, done);
    };
}

} // namespace zelvo
