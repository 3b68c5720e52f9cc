import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// A network picture sized for the screen: decoded at its drawn width, the
// large rendition of a poster only when drawn wider than 300. The
// placeholder (by default a box of the panel colour) shows while loading,
// after an error and without a URL.
NetImage {
    decodeWidth: width
    large: width > 300
}
