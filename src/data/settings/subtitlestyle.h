#pragma once

#include <QCborMap>
#include <QtGlobal>
#include <optional>

namespace zelvo {

// The look of drawn subtitles, stored whole under "subtitleStyle".
// Colours are 32-bit ARGB.
struct SubtitleStyle {
    static constexpr double kMinScale = 0.6;
    static constexpr double kMaxScale = 2.0;

    double scale = 1.0;
    quint32 textColor = 0xFFFFFFFF;
    quint32 backgroundColor = 0xAA000000;
    bool outline = true;
    quint32 outlineColor = 0xFF000000;
    bool bold = false;

    // A copy with the given fields replaced; the scale is clamped to
    // 0.6..2.0 (a NaN scale stays NaN).
    SubtitleStyle copyWith(std::optional<double> scale = {},
                           std::optional<quint32> textColor = {},
                           std::optional<quint32> backgroundColor = {},
                           std::optional<bool> outline = {},
                           std::optional<quint32> outlineColor = {},
                           std::optional<bool> bold = {}) const;

    // Never fails. A missing or non-number "scale" takes legacyScale when
    // given, else 1.0; other missing keys or values of another kind give the
    // defaults.
    static SubtitleStyle fromJson(const QCborMap &json, std::optional<double> legacyScale = {});
    QCborMap toJson() const;

    bool operator==(const SubtitleStyle &) const = default;
};

} // namespace zelvo
