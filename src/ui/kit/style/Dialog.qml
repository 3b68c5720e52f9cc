import QtQuick
import QtQuick.Templates as T
import Zelvo.Style

// Content takes the dialog's body size; the title is the small headline.
T.Dialog {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth,
                            implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))
    padding: 24
    topPadding: title !== "" ? 16 : 24
    font.pixelSize: StyleTheme.theme.dialogBodySize

    enter: Transition {
        NumberAnimation { property: "scale"; from: 0.9; to: 1.0; easing.type: Easing.OutQuint; duration: 220 }
        NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; easing.type: Easing.OutCubic; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "scale"; from: 1.0; to: 0.9; easing.type: Easing.OutQuint; duration: 220 }
        NumberAnimation { property: "opacity"; from: 1.0; to: 0.0; easing.type: Easing.OutCubic; duration: 150 }
    }

    background: Rectangle {
        objectName: "dialogBox"
        radius: StyleTheme.theme.dialogRadius
        color: StyleTheme.palette.surface
    }

    header: Text {
        textFormat: Text.PlainText
        text: control.title
        visible: control.title !== ""
        elide: Text.ElideRight
        padding: 24
        bottomPadding: 0
        font.pixelSize: StyleTheme.theme.dialogTitleSize
        font.weight: Font.DemiBold
        color: StyleTheme.palette.text
    }

    footer: DialogButtonBox {
        visible: count > 0
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    T.Overlay.modeless: Rectangle { color: Qt.rgba(0, 0, 0, 0.12) }
}
