pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// How a title's languages meet the user's preferences: a circle of `size`
// with a black rim and mark, green for a match, yellow when unknown, red
// for a mismatch, inside 4 px of padding that a tap also reaches. A tap
// explains the verdict. Nothing at all (no space) for a live channel or
// while no preference is set.
AbstractButton {
    id: badge
    objectName: "langBadge"

    property string itemKey
    property real size: 20
    // Bind to the owner's data revision so the verdict follows the user data.
    property int revision: 0

    readonly property string match: revision >= 0 ? ItemCards.langMatch(itemKey) : ""
    readonly property var _looks: ({
        "match": { fill: "#22c55e", mark: "check",
                   label: L10n.pick("Matches language preferences", "Dil tercihlerine uyuyor") },
        "unknown": { fill: "#eab308", mark: "remove",
                     label: L10n.pick("Language info unknown", "Dil bilgisi bilinmiyor") },
        "mismatch": { fill: "#f87171", mark: "close",
                      label: L10n.pick("Doesn't match language preferences", "Dil tercihlerine uymuyor") }
    })
    readonly property var _look: _looks[match] ?? null

    visible: _look !== null
    implicitWidth: visible ? size + 8 : 0
    implicitHeight: visible ? size + 8 : 0
    padding: 4
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: _look ? _look.label : ""

    contentItem: Rectangle {
        radius: width / 2
        color: badge._look ? badge._look.fill : "transparent"
        border.width: 1.5
        border.color: "black"

        KitIcon {
            anchors.centerIn: parent
            name: badge._look ? badge._look.mark : ""
            size: badge.size * 0.72
            color: "black"
        }
    }

    onClicked: badge.showLangExplanation()

    function showLangExplanation() {
        const layer = DialogsHost.layerFor(badge);
        const explanation = ItemCards.langExplanation(badge.itemKey);
        if (!layer || explanation.title === undefined)
            return;
        const dialog = explanationDialog.createObject(layer, {
            parent: layer,
            title: explanation.title,
            text: explanation.text
        }) as LangExplanationDialog;
        dialog.open();
    }

    Component {
        id: explanationDialog
        LangExplanationDialog {}
    }
}
