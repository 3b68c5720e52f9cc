import QtQuick

// The outermost layer of the frame. The player screens switch the window's
// full-screen mode themselves; here the content only passes through.
Item {
    objectName: "windowFullscreenScope"
}
