#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// Keeps the focused control of a scrolling view in sight while the view's
// content grows or shrinks under it (information or a rating arriving):
// whenever the target Flickable's size or content size changes, after that
// frame the focused control, when it lies inside the target, is scrolled to
// the middle of the view as the kit reveals a control taking the focus.
class TvKeepFocusInView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
public:
    explicit TvKeepFocusInView(QObject *parent = nullptr);

    QQuickItem *target() const { return _target.data(); }
    void setTarget(QQuickItem *target);

Q_SIGNALS:
    void targetChanged();

private Q_SLOTS:
    void _sizeChanged();

private:
    void _revealFocused();

    QPointer<QQuickItem> _target;
    QList<QMetaObject::Connection> _watch;
    bool _waiting = false;
};

} // namespace zelvo
