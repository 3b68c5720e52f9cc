#include "tv/ui/kit/look/tvtype.h"

#include <QFont>
#include <QHash>

namespace zelvo {

TvType::Style TvType::style(const QString &name)
{
    static const QHash<QString, Style> styles{
        {QStringLiteral("display"), {40, QFont::ExtraBold, false, 1}},
        {QStringLiteral("titleLg"), {34, QFont::ExtraBold, false, 1}},
        {QStringLiteral("title"), {30, QFont::ExtraBold, false, 1}},
        {QStringLiteral("titleSm"), {24, QFont::ExtraBold, false, 1}},
        {QStringLiteral("headline"), {22, QFont::Bold, false, 1}},
        {QStringLiteral("heading"), {20, QFont::Bold, false, 1}},
        {QStringLiteral("lead"), {20, QFont::Normal, false, 1}},
        {QStringLiteral("body"), {18, QFont::Normal, false, 1.4}},
        {QStringLiteral("label"), {18, QFont::Normal, false, 1}},
        {QStringLiteral("muted"), {18, QFont::Normal, true, 1.4}},
        {QStringLiteral("secondary"), {16, QFont::Normal, true, 1.35}},
        {QStringLiteral("caption"), {16, QFont::Normal, true, 1}},
    };
    return styles.value(name, styles.value(QStringLiteral("body")));
}

QVariantMap TvSafeArea::panelPadding(bool left)
{
    return {{QStringLiteral("left"), left ? kHorizontal : kPanelInner},
            {QStringLiteral("right"), left ? kPanelInner : kHorizontal},
            {QStringLiteral("top"), kVertical},
            {QStringLiteral("bottom"), kVertical}};
}

} // namespace zelvo
