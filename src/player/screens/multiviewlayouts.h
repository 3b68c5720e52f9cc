#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>

namespace zelvo {

class SettingsStore;

// The arrangements of two to four tiles. All geometry is in the unit
// square of the tile area; rectangles are (left, top, right, bottom).
enum class MvLayoutKind { sideBySide, stacked, bigLeft, bigTop, columns, rows, grid };

// The value's name, part of the ratio settings keys ("bigLeft").
QString mvLayoutKindName(MvLayoutKind kind);

// A draggable line between tiles. Axis horizontal: a vertical line at
// x = at, dragged sideways; vertical: a horizontal line at y = at.
struct MvDivider {
    enum Axis { horizontal, vertical };
    Axis axis = horizontal;
    int ratioIndex = 0;
    double at = 0;
    double spanStart = 0, spanEnd = 1;
    double min = 0, max = 1;
};

using MvRatios = std::array<double, 3>;

struct MvLayout {
    MvLayoutKind kind = MvLayoutKind::sideBySide;
    int smallTiles = 0; // the big layouts: tiles in the strip beside the big one
    double defaultRatio = 0.5, defaultRatio2 = 0.5, defaultRatioT = 0.5;

    QList<QRectF> rectsAt(double a, double b, double c) const;
    QList<MvDivider> dividersAt(double a, double b, double c) const;
    // The tiles at the default ratios: drawings never show the user's ratios.
    QList<QRectF> rects() const { return rectsAt(defaultRatio, defaultRatio2, defaultRatioT); }
    // The triple limited by the dividers: a first, then b, then c.
    MvRatios clamp(double a, double b, double c) const;
    bool hasThirdRatio(double a, double b, double c) const;
    QString name() const { return mvLayoutKindName(kind); }
    QString label() const; // in the current language
};

// Layouts per tile count (2, 3, 4); an empty list for any other count.
const QList<MvLayout> &multiviewLayouts(int count);

// A stored count outside 2..4 is treated as 2.
int multiviewCountOf(int stored);

int multiviewLayoutIndex(const SettingsStore &settings, int count, bool portrait = false);
MvLayout multiviewLayoutFor(const SettingsStore &settings, int count, bool portrait = false);
void setMultiviewLayoutIndex(SettingsStore &settings, int count, int index, bool portrait = false);
MvRatios multiviewRatiosFor(const SettingsStore &settings, int count, bool portrait = false);
// Writes a and b, and c only when the layout has a divider of the third ratio.
void writeMultiviewRatios(SettingsStore &settings, int count, const MvLayout &layout, const MvRatios &ratios);

// Where a divider's drag handle sits, in pixels of a tile area of size.
QRectF mvHandleRect(const MvDivider &divider, const QSizeF &size);
// Height / width of layout drawings for a screen of that size.
double multiviewGlyphAspect(const QSizeF &screen, bool portrait);
// Portrait when the screen is taller than wide.
bool multiviewPortrait(const QSizeF &screen);

} // namespace zelvo
