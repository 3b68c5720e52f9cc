import QtQuick
import QtQuick.Templates as T
import Zelvo.Style

T.Label {
    color: enabled ? StyleTheme.palette.text : StyleTheme.theme.disabledText
    linkColor: StyleTheme.palette.accentStrong
}
