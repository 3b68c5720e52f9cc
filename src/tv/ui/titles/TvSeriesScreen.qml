import QtQuick

// A stand-in until the page lands.
Item {
    property var movie
    property var items
    property var series
}
