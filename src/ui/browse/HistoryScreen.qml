import QtQuick
import Zelvo.Kit

// The history page, opened on one of its lists: "recent" or "watched".
PlaceholderPage {
    objectName: "historyScreen"
    title: L10n.pick("History", "Geçmiş")

    // "recent" or "watched"
    property string list: "recent"
}
