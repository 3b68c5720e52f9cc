#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace zelvo {

// Wraps what an OK press opened (a dialog's content, an options panel) so
// that the OK which opened it does not act inside it: when an OK key is
// held as it is made, every OK event (repeats and the release) aimed at the
// focus inside it is consumed until that key goes up. A fresh OK key-down
// ends it too and acts as usual: the release may have gone to another
// window.
class TvSwallowHeldOk : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool holding READ holding NOTIFY holdingChanged)
public:
    explicit TvSwallowHeldOk(QQuickItem *parent = nullptr);
    ~TvSwallowHeldOk() override;

    bool holding() const { return _holding; }

Q_SIGNALS:
    void holdingChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _watch(QQuickWindow *window);
    void _release();

    bool _holding = false;
    QPointer<QQuickWindow> _watched;
};

} // namespace zelvo
