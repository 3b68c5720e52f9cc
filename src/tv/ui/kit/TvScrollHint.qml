import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// The shared more-below hint around a television list: no opening peek, no
// cut of the last row; `lift` raises it by the bottom safe margin.
ScrollMoreHint {
    id: hint

    required property bool lift
    property color color: AppPalette.surface

    peek: false
    cutLastRow: false
    fadeColor: hint.color
    bandHeight: 64 * TvScale.factor
    chevronSize: 28 * TvScale.factor
    bottomInset: hint.lift ? TvSafeArea.bottom * TvScale.factor : 0
}
