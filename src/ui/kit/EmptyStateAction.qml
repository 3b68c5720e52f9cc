import QtQuick

// One button of an EmptyState: its label, an optional icon name, and what
// a press does (onPressed).
QtObject {
    property string label
    property string icon
    signal pressed()
}
