import QtQuick
import QtQuick.Templates as T
import Zelvo.Style

// Plain text unless a label asks for more: names from a provider, a file
// or the user would otherwise be read as markup (and their images loaded).
T.Label {
    textFormat: Text.PlainText
    color: enabled ? StyleTheme.palette.text : StyleTheme.theme.disabledText
    linkColor: StyleTheme.palette.accentStrong
}
