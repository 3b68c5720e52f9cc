/*
 * Answers questions about a Qt Quick item tree, recognising items by class name and property. One
 * walk climbs from an item to the text field around it. Another descends from a root to the
 * innermost item under a point, and the tap and scroll questions then climb back from there.
 * Nothing is stored between calls, so each answer holds only for the tree as it stands.
 */
#include "ui/kit/dialogs/dialogshost.h"

#include "ui/kit/theme/themecolorscheme.h"
#include "data/settings/appearance.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>

namespace zelvo {

namespace {

// inherits() follows the whole class chain, so the Controls text fields and areas built on these
// two types count as well.
bool isEditableText(const QQuickItem *item)
{
    return (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        && !item->property("readOnly").toBool();
}

// Pointer handlers are not items: they are found among children(), not childItems().
bool hasEnabledTapHandler(const QQuickItem *item)
{
    const auto children = item->children();
    for (const QObject *child : children) {
        if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool())
            return true;
    }
    return false;
}

// Controls that answer a tap themselves; a tap on them is theirs.
bool takesTaps(const QQuickItem *item)
{
    static const char *const kControls[] = {"QQuickAbstractButton", "QQuickComboBox", "QQuickSlider",
                                            "QQuickRangeSlider",    "QQuickSpinBox",  "QQuickScrollBar",
                                            "QQuickDial",           "QQuickTumbler",  "QQuickMouseArea"};
    // A disabled control does not claim the tap, but claimsTap still goes on to ask its ancestors.
    if (!item->isEnabled())
        return false;
    if (isEditableText(item) || hasEnabledTapHandler(item))
        return true;
    for (const char *name : kControls) {
        if (item->inherits(name))
            return true;
    }
    return false;
}

} // namespace

DialogsHost::DialogsHost(QObject *parent)
    : QObject(parent)
{
}

QQuickItem *DialogsHost::layerFor(QQuickItem *anchor)
{
    if (!anchor || !anchor->window())
        return nullptr;
    return anchor->window()->contentItem();
}

QQuickItem *DialogsHost::textFieldAround(QQuickItem *item)
{
    for (QQuickItem *it = item; it; it = it->parentItem()) {
        if (isEditableText(it))
            return it;
    }
    return nullptr;
}

int DialogsHost::closePopups(QQuickItem *anchor)
{
    QQuickItem *root = layerFor(anchor);
    if (!root)
        return 0;
    // Popups are QObject children of the item that declared them, or of the
    // window's root for those made at run time; a close may destroy others.
    QList<QPointer<QObject>> open;
    // Open popups are collected before the first is closed, because a close can destroy others in
    // the list; their weak pointers then read null and are skipped below.
    const auto objects = root->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (object->inherits("QQuickPopup") && object->property("visible").toBool())
            open.append(object);
    }
    int closed = 0;
    for (const QPointer<QObject> &popup : std::as_const(open)) {
        // close is called by name, as the popup is known only as a QObject. The count covers calls
        // that went through.
        if (popup && QMetaObject::invokeMethod(popup, "close"))
            ++closed;
    }
    return closed;
}

bool DialogsHost::isEditable(QQuickItem *item)
{
    return textFieldAround(item) != nullptr;
}

bool DialogsHost::clearTextFocus(QQuickItem *focus)
{
    QQuickItem *field = textFieldAround(focus);
    if (!field)
        return false;
    field->setFocus(false);
    return true;
}

void DialogsHost::hideKeyboard()
{
    // The cast gives null when the focus object is not an item, and clearTextFocus then does
    // nothing.
    clearTextFocus(qobject_cast<QQuickItem *>(QGuiApplication::focusObject()));
}

QQuickItem *DialogsHost::deepestAt(QQuickItem *root, QPointF at)
{
    QQuickItem *item = root;
    while (item) {
        // The point is mapped from root afresh at each level, so offsets, scaling and scrolling of
        // the items between are included. A null root skips the loop and comes back as null.
        const QPointF local = root->mapToItem(item, at);
        QQuickItem *child = item->childAt(local.x(), local.y());
        if (!child)
            break;
        item = child;
    }
    return item;
}

bool DialogsHost::claimsTap(QQuickItem *root, qreal x, qreal y)
{
    if (!root)
        return false;
    // The innermost item is often just a label or an icon inside a button, so its ancestors are
    // asked too. The climb stops before root, which is never asked itself.
    for (QQuickItem *it = deepestAt(root, {x, y}); it && it != root; it = it->parentItem()) {
        if (takesTaps(it))
            return true;
    }
    return false;
}

QList<QObject *> DialogsHost::scrollablesAt(QQuickItem *root, qreal x, qreal y)
{
    QList<QObject *> found;
    if (!root)
        return found;
    for (QQuickItem *it = deepestAt(root, {x, y}); it && it != root; it = it->parentItem()) {
        if (it->inherits("QQuickFlickable") || it->inherits("QQuickPathView"))
            found.append(it);
    }
    return found;
}

QColor DialogsHost::schemeColour(const QString &variant, const QString &role)
{
    // An unknown variant name falls back to the black scheme.
    const ThemeColorScheme &scheme =
        ThemeColorScheme::forVariant(themeVariantFromName(variant).value_or(AppThemeVariant::black));
    if (role == QLatin1String("error"))
        return scheme.error;
    if (role == QLatin1String("onError"))
        return scheme.onError;
    if (role == QLatin1String("errorContainer"))
        return scheme.errorContainer;
    if (role == QLatin1String("onErrorContainer"))
        return scheme.onErrorContainer;
    // Any other role gives an invalid QColor.
    return {};
}

} // namespace zelvo
