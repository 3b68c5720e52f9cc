/*
 * Splits a unit square among two to four tiles and describes the lines between them, all from up
 * to three split positions a, b and c. A settings lookup picks a layout from fixed tables, and its
 * saved or default ratios are clamped before use; rectsAt() and dividersAt() then turn the same
 * triple into tiles and draggable lines. Each divider carries the index of the ratio it moves and
 * that ratio's limits, and clamp() enforces exactly those limits, so dragging and loading can
 * share one set of rules. Pixels enter only when a handle is placed.
 */
#include "player/screens/multiviewlayouts.h"

#include "data/settings/settingsstore.h"
#include "l10n/applocalizationsdelegate.h"

#include <algorithm>

namespace zelvo {

namespace {

// QRectF's four-number constructor takes a width and a height, so the edges go in as two corner
// points.
QRectF box(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// A range whose top fell below its bottom is first raised to it.
double limit(double value, double min, double max)
{
    // std::clamp is undefined when its upper bound is below its lower one; limit(0.5, 0.6, 0.55)
    // therefore works on 0.6 to 0.6 and gives 0.6.
    return std::clamp(value, min, std::max(min, max));
}

// Edges of the small tiles along their strip, outer ends included, so n tiles give n + 1 values.
// With two tiles c is ignored.
QList<double> smallSplits(int smallTiles, double b, double c)
{
    if (smallTiles == 3)
        return {0, b, c, 1};
    return {0, b, 1};
}

// The big tile's divider sits beside the middle of the largest small tile
// (the first of equal ones), never on a junction.
MvDivider bigDivider(MvDivider::Axis axis, int smallTiles, double a, double b, double c)
{
    const QList<double> s = smallSplits(smallTiles, b, c);
    int longest = 0;
    // The strict comparison keeps the first of equal parts. With three tiles, b = 0.2 and c = 0.7
    // the parts measure 0.2, 0.5 and 0.3, so the divider spans 0.2 to 0.7.
    for (int i = 1; i + 1 < s.size(); ++i) {
        if (s[i + 1] - s[i] > s[longest + 1] - s[longest])
            longest = i;
    }
    MvDivider divider{axis, 0, a, s[longest], s[longest + 1], 0.4, 0.8};
    if (smallTiles == 3) {
        divider.min = 0.5;
        divider.max = 0.85;
    }
    return divider;
}

// These lines cross only the strip, from a to the far edge, and move b (index 1) and c (index 2).
QList<MvDivider> smallDividers(MvDivider::Axis axis, int smallTiles, double a, double b, double c)
{
    if (smallTiles == 2)
        return {MvDivider{axis, 1, b, a, 1, 0.2, 0.8}};
    // Neighbouring splits stay 0.2 apart: with c = 0.7, b may go from 0.2 to 0.5. The inner clamp
    // keeps the range from turning over when the other ratio is out of bounds: c = 0.1 still gives
    // b a maximum of 0.2, not -0.1.
    return {MvDivider{axis, 1, b, a, 1, 0.2, std::clamp(c, 0.4, 0.8) - 0.2},
            MvDivider{axis, 2, c, a, 1, std::clamp(b, 0.2, 0.6) + 0.2, 0.8}};
}

// Two full-length lines for three columns or rows, each part at least 0.15 wide. With a = 0.3 and
// b = 0.6, a may move from 0.15 to 0.45 and b from 0.45 to 0.85.
QList<MvDivider> splitDividers(MvDivider::Axis axis, double a, double b)
{
    return {MvDivider{axis, 0, a, 0, 1, 0.15, std::clamp(b, 0.3, 0.85) - 0.15},
            MvDivider{axis, 1, b, 0, 1, std::clamp(a, 0.15, 0.7) + 0.15, 0.85}};
}

// smallTiles stays 0 for layouts without a big tile, whose geometry never reads it.
MvLayout make(MvLayoutKind kind, double a, double b, double c, int smallTiles = 0)
{
    MvLayout layout;
    layout.kind = kind;
    layout.smallTiles = smallTiles;
    layout.defaultRatio = a;
    layout.defaultRatio2 = b;
    layout.defaultRatioT = c;
    return layout;
}

} // namespace

// Ratios are saved and looked up under these strings, so after a change here the ones saved
// earlier would no longer be found.
QString mvLayoutKindName(MvLayoutKind kind)
{
    switch (kind) {
    case MvLayoutKind::sideBySide: return QStringLiteral("sideBySide");
    case MvLayoutKind::stacked: return QStringLiteral("stacked");
    case MvLayoutKind::bigLeft: return QStringLiteral("bigLeft");
    case MvLayoutKind::bigTop: return QStringLiteral("bigTop");
    case MvLayoutKind::columns: return QStringLiteral("columns");
    case MvLayoutKind::rows: return QStringLiteral("rows");
    case MvLayoutKind::grid: return QStringLiteral("grid");
    }
    return {};
}

QString MvLayout::label() const
{
    const auto l10n = AppLocalizationsDelegate::active();
    switch (kind) {
    case MvLayoutKind::sideBySide: return l10n->pick(QStringLiteral("Side by side"), QStringLiteral("Yan yana"));
    case MvLayoutKind::stacked: return l10n->pick(QStringLiteral("Stacked"), QStringLiteral("Alt alta"));
    case MvLayoutKind::bigLeft: return l10n->pick(QStringLiteral("Big left"), QStringLiteral("Büyük sol"));
    case MvLayoutKind::bigTop: return l10n->pick(QStringLiteral("Big top"), QStringLiteral("Büyük üst"));
    case MvLayoutKind::columns: return l10n->pick(QStringLiteral("Columns"), QStringLiteral("Sütunlar"));
    case MvLayoutKind::rows: return l10n->pick(QStringLiteral("Rows"), QStringLiteral("Satırlar"));
    case MvLayoutKind::grid: return l10n->pick(QStringLiteral("Grid"), QStringLiteral("Izgara"));
    }
    return {};
}

// The ratios are used as given, so they should come from clamp(): columns with b below a would get
// a negative width. The order of the list is the order of the tiles: the big tile comes first, and
// the grid runs row by row.
QList<QRectF> MvLayout::rectsAt(double a, double b, double c) const
{
    switch (kind) {
    case MvLayoutKind::sideBySide: return {box(0, 0, a, 1), box(a, 0, 1, 1)};
    case MvLayoutKind::stacked: return {box(0, 0, 1, a), box(0, a, 1, 1)};
    case MvLayoutKind::columns: return {box(0, 0, a, 1), box(a, 0, b, 1), box(b, 0, 1, 1)};
    case MvLayoutKind::rows: return {box(0, 0, 1, a), box(0, a, 1, b), box(0, b, 1, 1)};
    case MvLayoutKind::grid: return {box(0, 0, a, b), box(a, 0, 1, b), box(0, b, a, 1), box(a, b, 1, 1)};
    case MvLayoutKind::bigLeft:
    case MvLayoutKind::bigTop: {
        const bool left = kind == MvLayoutKind::bigLeft;
        QList<QRectF> rects{left ? box(0, 0, a, 1) : box(0, 0, 1, a)};
        const QList<double> s = smallSplits(smallTiles, b, c);
        // Each small tile lies between two neighbouring splits, hence the start at 1. For bigLeft
        // with a = 0.75, b = 1/3 and c = 2/3, the first one is (0.75, 0, 1, 1/3).
        for (int i = 1; i < s.size(); ++i)
            rects.append(left ? box(a, s[i - 1], 1, s[i]) : box(s[i - 1], a, s[i], 1));
        return rects;
    }
    }
    return {};
}

QList<MvDivider> MvLayout::dividersAt(double a, double b, double c) const
{
    using A = MvDivider::Axis;
    switch (kind) {
    case MvLayoutKind::sideBySide: return {MvDivider{A::horizontal, 0, a, 0, 1, 0.25, 0.75}};
    case MvLayoutKind::stacked: return {MvDivider{A::vertical, 0, a, 0, 1, 0.25, 0.75}};
    case MvLayoutKind::columns: return splitDividers(A::horizontal, a, b);
    case MvLayoutKind::rows: return splitDividers(A::vertical, a, b);
    case MvLayoutKind::grid:
        // Both grid lines span only part of the area, so that their handles stay off the crossing.
        // The upright one takes the longer side of b: for b = 0.6 it spans 0 to 0.6 and its handle
        // centres on 0.3.
        return {MvDivider{A::horizontal, 0, a, b >= 0.5 ? 0 : b, b >= 0.5 ? b : 1, 0.25, 0.75},
                MvDivider{A::vertical, 1, b, 0, a, 0.25, 0.75}};
    case MvLayoutKind::bigLeft:
    case MvLayoutKind::bigTop: {
        const bool left = kind == MvLayoutKind::bigLeft;
        // The lines between small tiles run across the big tile's line, so they get the other
        // axis.
        QList<MvDivider> dividers{bigDivider(left ? A::horizontal : A::vertical, smallTiles, a, b, c)};
        dividers += smallDividers(left ? A::vertical : A::horizontal, smallTiles, a, b, c);
        return dividers;
    }
    }
    return {};
}

MvRatios MvLayout::clamp(double a, double b, double c) const
{
    MvRatios r{a, b, c};
    // Each ratio is limited by the dividers built from the ratios limited
    // before it: the order matters (columns: a first pulls b's minimum).
    for (int which = 0; which < 3; ++which) {
        // The dividers are rebuilt on each pass from the values limited so far. For columns with a
        // = 0.9 and b = 0.5, a drops to 0.35 first, and b then has a minimum of 0.5 and stays. A
        // ratio without a divider passes through unchanged.
        for (const MvDivider &divider : dividersAt(r[0], r[1], r[2])) {
            if (divider.ratioIndex == which)
                r[which] = limit(r[which], divider.min, divider.max);
        }
    }
    return r;
}

// Index 2 occurs only in the big layouts with three small tiles.
bool MvLayout::hasThirdRatio(double a, double b, double c) const
{
    const auto dividers = dividersAt(a, b, c);
    return std::any_of(dividers.begin(), dividers.end(), [](const MvDivider &d) { return d.ratioIndex == 2; });
}

// The saved choice is a position in these lists, so reordering or inserting entries changes what a
// stored index means. Entry 0 is also the fallback for an index out of range. The lists are
// static, so the returned reference stays valid.
const QList<MvLayout> &multiviewLayouts(int count)
{
    static const QList<MvLayout> two{make(MvLayoutKind::sideBySide, 0.5, 0.5, 0.5),
                                     make(MvLayoutKind::stacked, 0.5, 0.5, 0.5)};
    // Ratios are split positions, not sizes: 1/3 and 2/3 make three equal columns.
    static const QList<MvLayout> three{make(MvLayoutKind::bigLeft, 2.0 / 3, 0.5, 0.5, 2),
                                       make(MvLayoutKind::bigTop, 2.0 / 3, 0.5, 0.5, 2),
                                       make(MvLayoutKind::columns, 1.0 / 3, 2.0 / 3, 0.5),
                                       make(MvLayoutKind::rows, 1.0 / 3, 2.0 / 3, 0.5)};
    static const QList<MvLayout> four{make(MvLayoutKind::grid, 0.5, 0.5, 0.5),
                                      make(MvLayoutKind::bigLeft, 0.75, 1.0 / 3, 2.0 / 3, 3),
                                      make(MvLayoutKind::bigTop, 0.75, 1.0 / 3, 2.0 / 3, 3)};
    static const QList<MvLayout> none;
    switch (count) {
    case 2: return two;
    case 3: return three;
    case 4: return four;
    default: return none;
    }
}

int multiviewCountOf(int stored)
{
    return stored >= 2 && stored <= 4 ? stored : 2;
}

// Portrait has its own stored choice; as long as that is unset, a default is found by kind.
int multiviewLayoutIndex(const SettingsStore &settings, int count, bool portrait)
{
    const QList<MvLayout> &layouts = multiviewLayouts(count);
    int index = 0;
    if (!portrait) {
        index = settings.multiviewLayout(count);
    } else if (const auto stored = settings.multiviewLayoutPortrait(count)) {
        index = *stored;
    } else {
        // The portrait defaults put tiles above one another. Searching by kind keeps them right if
        // the tables are reordered; now they are index 1, 3 and 2 for two, three and four tiles.
        const MvLayoutKind wanted = count == 2 ? MvLayoutKind::stacked
                                    : count == 3 ? MvLayoutKind::rows
                                                 : MvLayoutKind::bigTop;
        const auto found = std::find_if(layouts.begin(), layouts.end(),
                                        [wanted](const MvLayout &l) { return l.kind == wanted; });
        index = found == layouts.end() ? 0 : int(found - layouts.begin());
    }
    // For a count without layouts this gives 0 too, which is no valid position in an empty list.
    return index < 0 || index >= layouts.size() ? 0 : index;
}

MvLayout multiviewLayoutFor(const SettingsStore &settings, int count, bool portrait)
{
    // Normalising the count first guarantees a list with entries, so at() cannot go out of range.
    const QList<MvLayout> &layouts = multiviewLayouts(multiviewCountOf(count));
    return layouts.at(multiviewLayoutIndex(settings, multiviewCountOf(count), portrait));
}

// The index is stored unchecked; multiviewLayoutIndex() does the range check when reading.
void setMultiviewLayoutIndex(SettingsStore &settings, int count, int index, bool portrait)
{
    if (portrait)
        settings.setMultiviewLayoutPortrait(count, index);
    else
        settings.setMultiviewLayout(count, index);
}

// Ratios are keyed by count and layout name, not by orientation, so a layout used both ways shares
// them.
MvRatios multiviewRatiosFor(const SettingsStore &settings, int count, bool portrait)
{
    const MvLayout layout = multiviewLayoutFor(settings, count, portrait);
    const QString kind = layout.name();
    const double a = settings.multiviewRatio(count, kind, 0).value_or(layout.defaultRatio);
    const double b = settings.multiviewRatio(count, kind, 1).value_or(layout.defaultRatio2);
    // Unset, the third split lies midway between b and the far edge.
    const double c = settings.multiviewRatio(count, kind, 2).value_or((1 + b) / 2);
    // Saved or derived values may break the limits. In bigLeft with three small tiles, a saved b
    // of 0.7 with c unset gives c = 0.85, and the clamp turns the pair into 0.6 and 0.8.
    return layout.clamp(a, b, c);
}

void writeMultiviewRatios(SettingsStore &settings, int count, const MvLayout &layout, const MvRatios &r)
{
    settings.setMultiviewRatio(count, layout.name(), r[0], 0);
    settings.setMultiviewRatio(count, layout.name(), r[1], 1);
    if (layout.hasThirdRatio(r[0], r[1], r[2]))
        settings.setMultiviewRatio(count, layout.name(), r[2], 2);
}

QRectF mvHandleRect(const MvDivider &divider, const QSizeF &size)
{
    const bool sideways = divider.axis == MvDivider::horizontal;
    const double along = sideways ? size.height() : size.width();
    // The handle leaves 18 pixels free at each end of the span and is at most 120 long; a span of
    // 36 pixels or less gives length 0. A full span over 1080 pixels puts it at 480 to 600.
    const double length = std::clamp((divider.spanEnd - divider.spanStart) * along - 36, 0.0, 120.0);
    const double middle = (divider.spanStart + divider.spanEnd) / 2 * along;
    // The handle is 36 pixels thick, centred on the line.
    if (sideways)
        return QRectF(divider.at * size.width() - 18, middle - length / 2, 36, length);
    return QRectF(middle - length / 2, divider.at * size.height() - 18, length, 36);
}

double multiviewGlyphAspect(const QSizeF &screen, bool portrait)
{
    if (!portrait)
        return 0.5625;
    // Guards the division while the screen has no width yet.
    if (screen.width() <= 0)
        return 1.3333333333333333;
    // Kept between square and 16:9 upright: 1000 by 2000 would give 2 and is cut to about 1.78.
    return std::clamp(screen.height() / screen.width(), 1.0, 1.7777777777777777);
}

// A square screen counts as landscape.
bool multiviewPortrait(const QSizeF &screen)
{
    return screen.height() > screen.width();
}

} // namespace zelvo
