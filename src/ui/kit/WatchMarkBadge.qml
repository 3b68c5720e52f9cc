// Not bound: a Loader cannot create a bound component (Qt 6.4).
import QtQuick
import Zelvo.Kit

// The badge of a watched mark (a WatchMarks.markOf map): the check badge
// when watched, the count badge with episode counts, else nothing (no
// size).
Item {
    id: markBadge

    property var mark: ({})
    property real size: 14
    property real countSize: 11

    readonly property bool watched: mark.watched === true
    readonly property bool counted: !watched && (mark.totalCount ?? -1) > 0

    implicitWidth: loader.item ? loader.item.implicitWidth : 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader
        sourceComponent: markBadge.watched ? check : markBadge.counted ? count : null
    }

    Component {
        id: check
        WatchedBadge {
            size: markBadge.size
        }
    }
    Component {
        id: count
        WatchedCountBadge {
            watchedCount: markBadge.mark.watchedCount
            totalCount: markBadge.mark.totalCount
            fontSize: markBadge.countSize
        }
    }
}
