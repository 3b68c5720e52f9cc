#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The root of a page, a dialog's content or the gate page: a focus scope
// that bounds focus moves and gives the keys its controls leave alone their
// default meaning: OK (down and repeats) activates the focused control,
// the arrows move the focus, Tab and Backtab step through the controls. A
// key it has no use for (an arrow with nowhere to go) passes on.
class TvRoute : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit TvRoute(QQuickItem *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace zelvo
