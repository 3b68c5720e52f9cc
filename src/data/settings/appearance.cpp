/*
 * Converts the theme and backdrop enums to the names they are stored under and back, using each
 * enumerator's position as the index into a name table.
 */
#include "data/settings/appearance.h"

#include <array>

namespace zelvo {

namespace {

// Must stay in AppThemeVariant's order, since an enumerator's value is its index: light is 2.
const std::array<QString, 3> kThemeNames{QStringLiteral("black"), QStringLiteral("dark"),
                                         QStringLiteral("light")};
const std::array<QString, 4> kBackdropNames{QStringLiteral("plain"), QStringLiteral("grain"),
                                            QStringLiteral("glow"), QStringLiteral("image")};

// Exact, case-sensitive match: "dark" at index 1 becomes E(1), and an unknown name gives nullopt.
template <typename E, std::size_t N>
std::optional<E> byName(const std::array<QString, N> &names, const QString &name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name)
            return E(i);
    }
    return std::nullopt;
}

} // namespace

QString themeVariantName(AppThemeVariant variant) { return kThemeNames[std::size_t(variant)]; }

std::optional<AppThemeVariant> themeVariantFromName(const QString &name)
{
    return byName<AppThemeVariant>(kThemeNames, name);
}

QString backdropName(AppBackdrop backdrop) { return kBackdropNames[std::size_t(backdrop)]; }

std::optional<AppBackdrop> backdropFromName(const QString &name)
{
    return byName<AppBackdrop>(kBackdropNames, name);
}

} // namespace zelvo
