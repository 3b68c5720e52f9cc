/*
 * Connects the settings page's hooks to the multiview setup chooser. Both hooks are assigned
 * before notify(), so listeners that react to it already find the real functions.
 */
#include "ui/multiview/multiviewbridge.h"

#include "ui/multiview/multiviewsetupopener.h"
#include "ui/settings/settingshooks.h"

namespace zelvo {

void installMultiviewSettingsBridge()
{
    SettingsHooks &hooks = SettingsHooks::instance();
    hooks.multiviewLayoutLabel = [](int count, bool portrait) {
        return MultiviewSetupOpener::layoutLabel(count, portrait);
    };
    hooks.showMultiviewSetup = [](QQuickItem *anchor, const QVariant &argument,
                                  std::function<void(const QVariant &)> done) {
        // An invalid or null argument means no count was given, which differs from a count of 0.
        // The reply uses the same convention, with an empty QVariant for no choice.
        const std::optional<int> count =
            argument.isValid() && !argument.isNull() ? std::optional<int>(argument.toInt()) : std::nullopt;
        MultiviewSetupOpener::open(anchor, count, [done](std::optional<int> chosen) {
            if (done)
                done(chosen ? QVariant(*chosen) : QVariant());
        });
    };
    // The row shows the new layout once a choice was stored.
    hooks.notify();
}

} // namespace zelvo
