/*
 * Turns tab numbers into labels, icons and places, and derives the rail's label mode and width
 * from measured text. A tab number is the index into the label and icon arrays, so those arrays
 * and the rail and bar orders have to change together. Both labelHeight() and width() measure
 * through scaled() and lineSize(), which keeps height and width under the same text scale.
 */
#include "ui/shell/navrail.h"

#include "ui/kit/l10n.h"

#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

QFont scaled(QFont font, qreal textScale)
{
    // Written as a negation so that NaN falls back to 1.0 as well, like zero and negative scales.
    if (!(textScale > 0))
        textScale = 1.0;
    // A font set in points reports a pixel size of -1, so the unit in use decides the branch. 12
    // px at 1.3 gives 15.6 and is rounded to 16.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * textScale))));
    else
        font.setPointSizeF(font.pointSizeF() * textScale);
    return font;
}

// One line, left to right; the layout goes when the answer is taken.
QSizeF lineSize(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setNumColumns(int(text.size()));
    layout.endLayout();
    return line.isValid() ? QSizeF(line.naturalTextWidth(), line.height()) : QSizeF();
}

} // namespace

QString NavRail::label(int tab)
{
    static const char *const english[] = {"Home", "Live", "Movies", "Series", "My List", "Settings", "Home Media"};
    static const char *const turkish[] = {"Ana Sayfa", "Canlı", "Filmler", "Diziler", "Listem", "Ayarlar", "Ev Ağı"};
    if (tab < 0 || tab > 6)
        return {};
    return L10n::active()->pick(QString::fromUtf8(english[tab]), QString::fromUtf8(turkish[tab]));
}

QString NavRail::icon(int tab)
{
    static const char *const icons[] = {"home", "live_tv", "movie", "video_collection", "folder_special",
                                        "settings", "lan"};
    return tab >= 0 && tab <= 6 ? QString::fromLatin1(icons[tab]) : QString();
}

QStringList NavRail::railLabels()
{
    QStringList labels;
    for (int tab : {0, 1, 2, 3, 4, 6, 5})
        labels.append(label(tab));
    return labels;
}

int NavRail::barIndex(int tab)
{
    return tab >= 0 && tab <= 4 ? tab : 0;
}

int NavRail::railIndex(int tab)
{
    // Tab 6 sits at place 5, because 5 itself is not in the list; unknown numbers give -1 too.
    return int(railTabs().indexOf(tab));
}

qreal NavRail::labelHeight(qreal textScale)
{
    QFont font;
    font.setPixelSize(int(kLabelPixelSize));
    return lineSize(QStringLiteral("Hg"), scaled(font, textScale)).height();
}

// With h = 16, all labels need 64 * 6 + 8 + 48 + 20 = 460, and the selected label alone needs 340.
int NavRail::labelMode(qreal availableHeight, qreal h)
{
    // Six destinations of 36 + h + 12, 8 of space, the Settings button of
    // 48 and its label h + 4.
    if (availableHeight >= (36 + h + 12) * 6 + 8 + 48 + (h + 4))
        return AllLabels;
    if (availableHeight >= h + 4 + 320)
        return SelectedLabel;
    return NoLabels;
}

int NavRail::width(const QStringList &labels, const QFont &font, qreal textScale, int mode)
{
    if (mode == NoLabels)
        return kMinWidth;
    const QFont measured = scaled(font, textScale);
    qreal widest = 0;
    for (const QString &label : labels)
        widest = std::max(widest, lineSize(label, measured).width());
    // A widest label of 60.3 makes 76.3 and so 77; one of 50 makes 66 and is raised to 72.
    return std::max(kMinWidth, int(std::ceil(widest + 16)));
}

} // namespace zelvo
