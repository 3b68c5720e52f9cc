import QtQuick
import Zelvo.Kit

// A QR code on a white plate: rounded corners of 4 % of the side and a
// quiet zone of 7 % on every edge. White and black come from two palette
// roles that are white and black in every theme, so the code scans the
// same in the light and the dark themes. One image for screen readers.
Rectangle {
    id: view

    property string text
    property real side: 240
    property string label

    width: side
    height: side
    radius: side * 0.04
    color: AppPalette.onScrim
    antialiasing: true
    Accessible.role: Accessible.Graphic
    Accessible.name: label

    QrPainter {
        objectName: "qrModules"
        // Whole pixels: a texture drawn between them would blur the modules.
        x: Math.round(view.side * 0.07)
        y: x
        width: view.side - 2 * x
        height: width
        text: view.text
        darkColor: AppPalette.shadow
        smooth: false
        Accessible.ignored: true
    }
}
