import QtQuick
import Zelvo.Tv.Kit

TvRoute {
    id: page
    objectName: "tvAnalyticsWelcome"
    signal done()
}
