import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// One titled section of a title page: the heading, 8 px, the content;
// 20 px at the sides and below.
Column {
    id: section

    property string title
    default property alias content: holder.data

    x: 20
    width: parent ? parent.width - 40 : 0
    spacing: 8
    bottomPadding: 20

    Label {
        text: section.title
        color: AppPalette.text
        font.pixelSize: 16
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
    }
    Item {
        id: holder
        width: section.width
        height: childrenRect.height
    }
}
