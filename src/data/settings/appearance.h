#pragma once

#include <QString>
#include <optional>

namespace zelvo {

// Colour variants of the interface, in this order; dark is shown as
// "Graphite". Stored by name under "theme".
enum class AppThemeVariant { black, dark, light };

// Page backgrounds, in this order. Stored by name under "backdrop".
enum class AppBackdrop { plain, grain, glow, image };

// Where the usage-statistics consent still has to be asked.
enum class UsageAnalyticsAsk {
    none,     // the user has answered
    firstRun, // not answered, and the settings file was empty when loaded
    dialog,   // not answered, existing settings
};

QString themeVariantName(AppThemeVariant variant);
std::optional<AppThemeVariant> themeVariantFromName(const QString &name);
QString backdropName(AppBackdrop backdrop);
std::optional<AppBackdrop> backdropFromName(const QString &name);

} // namespace zelvo
