import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl

// The icon and text of the buttons, tiles and menu items, laid out as the
// stock IconLabel does. That one draws its text in the automatic format,
// which reads anything that looks like markup as rich text (and loads the
// pictures it names), and takes "&" for a shortcut mark; the labels here
// show provider and user names, so the text is drawn plain, as it stands.
Item {
    id: root

    property var icon: null
    property string text
    property font font
    property color color
    property int display: T.AbstractButton.TextBesideIcon
    property real spacing: 0
    property bool mirrored: false
    property int alignment: Qt.AlignCenter
    property real topPadding: 0
    property real leftPadding: 0
    property real rightPadding: 0
    property real bottomPadding: 0

    readonly property bool _hasIcon: display !== T.AbstractButton.TextOnly && !!icon
                                     && ((icon.name ?? "") !== "" || String(icon.source ?? "") !== "")
    readonly property bool _hasText: display !== T.AbstractButton.IconOnly && text !== ""
    // As the stock label stores it: a missing direction is centred.
    readonly property int _align: ((alignment & 0x1e0) || Qt.AlignVCenter) | ((alignment & 0x1f) || Qt.AlignHCenter)
    readonly property real _iconW: _hasIcon ? image.implicitWidth : 0
    readonly property real _iconH: _hasIcon ? image.implicitHeight : 0
    readonly property real _textW: _hasText ? label.implicitWidth : 0
    readonly property real _textH: _hasText ? label.implicitHeight : 0
    readonly property real _gap: _hasIcon && _hasText && image.implicitWidth > 0 ? spacing : 0

    implicitWidth: (display === T.AbstractButton.TextBesideIcon ? _iconW + _textW + _gap : Math.max(_iconW, _textW))
                   + leftPadding + rightPadding
    implicitHeight: (display === T.AbstractButton.TextUnderIcon ? _iconH + _textH + _gap : Math.max(_iconH, _textH))
                    + topPadding + bottomPadding
    baselineOffset: _hasText ? label.y + label.baselineOffset : 0

    function _placed(flags, w, h, area) {
        let align = flags
        if (mirrored && !(align & Qt.AlignAbsolute)) {
            if (align & Qt.AlignLeft)
                align = (align & ~Qt.AlignLeft) | Qt.AlignRight
            else if (align & Qt.AlignRight)
                align = (align & ~Qt.AlignRight) | Qt.AlignLeft
        }
        let x = area.x
        let y = area.y
        if ((align & Qt.AlignVCenter) === Qt.AlignVCenter)
            y += area.height / 2 - h / 2
        else if ((align & Qt.AlignBottom) === Qt.AlignBottom)
            y += area.height - h
        if ((align & Qt.AlignRight) === Qt.AlignRight)
            x += area.width - w
        else if ((align & Qt.AlignHCenter) === Qt.AlignHCenter)
            x += area.width / 2 - w / 2
        return Qt.rect(x, y, w, h)
    }

    // Where the icon and the text go: [icon rectangle, text rectangle].
    readonly property var _layout: {
        const area = Qt.rect(leftPadding, topPadding, Math.max(0, width - leftPadding - rightPadding),
                             Math.max(0, height - topPadding - bottomPadding))
        const iw = Math.min(_iconW, area.width)
        const ih = Math.min(_iconH, area.height)
        let icon = Qt.rect(0, 0, 0, 0)
        let text = Qt.rect(0, 0, 0, 0)
        if (display === T.AbstractButton.IconOnly) {
            icon = _placed(_align, iw, ih, area)
        } else if (display === T.AbstractButton.TextOnly) {
            text = _placed(_align, Math.min(_textW, area.width), Math.min(_textH, area.height), area)
        } else if (display === T.AbstractButton.TextUnderIcon) {
            // Without an icon the stock label counts its size as -1 by -1
            // here, which moves the text up by half a pixel: kept, so that
            // both draw alike.
            const uw = _hasIcon ? iw : -1
            const uh = _hasIcon ? ih : -1
            const gap = _hasText && uw > 0 && uh > 0 ? spacing : 0
            const tw = Math.min(_textW, area.width)
            const th = Math.min(_textH, area.height - uh - gap)
            const both = _placed(_align, Math.max(uw, tw), uh + gap + th, area)
            icon = _placed(Qt.AlignHCenter | Qt.AlignTop, iw, ih, both)
            text = _placed(Qt.AlignHCenter | Qt.AlignBottom, tw, th, both)
        } else {
            const gap = _hasText && iw > 0 && ih > 0 ? spacing : 0
            const tw = Math.min(_textW, area.width - iw - gap)
            const th = Math.min(_textH, area.height)
            const both = _placed(_align, iw + gap + tw, Math.max(ih, th), area)
            icon = _placed(Qt.AlignLeft | Qt.AlignVCenter, iw, ih, both)
            text = _placed(Qt.AlignRight | Qt.AlignVCenter, tw, th, both)
        }
        return [icon, text]
    }

    IconImage {
        id: image
        objectName: "image"
        visible: root._hasIcon
        x: root._layout[0].x
        y: root._layout[0].y
        width: root._layout[0].width
        height: root._layout[0].height
        name: root.icon ? root.icon.name ?? "" : ""
        source: root.icon ? root.icon.source ?? "" : ""
        sourceSize: root.icon ? Qt.size(root.icon.width, root.icon.height) : Qt.size(0, 0)
        color: root.icon ? root.icon.color : "transparent"
        cache: root.icon ? root.icon.cache !== false : true
        fillMode: Image.PreserveAspectFit
    }

    Text {
        id: label
        objectName: "label"
        textFormat: Text.PlainText
        visible: root._hasText
        x: root._layout[1].x
        y: root._layout[1].y
        width: root._layout[1].width
        height: root._layout[1].height
        text: root.text
        font: root.font
        color: root.color
        elide: Text.ElideRight
        horizontalAlignment: (root._align & Qt.AlignRight) ? Text.AlignRight
                             : (root._align & Qt.AlignHCenter) ? Text.AlignHCenter : Text.AlignLeft
        verticalAlignment: (root._align & Qt.AlignBottom) ? Text.AlignBottom
                           : (root._align & Qt.AlignTop) ? Text.AlignTop : Text.AlignVCenter
    }
}
