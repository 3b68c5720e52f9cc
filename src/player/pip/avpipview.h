#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>

namespace zelvo {

class AvPipHandoff;

// Where the platform's own player shows inside a player screen while the
// hand-off runs: a native view of the type viewType, created with
// creationParams. It takes no pointer input, so the screen's controls above
// and below it keep working. This system creates no native view, so on the
// desktop the item draws nothing.
class AvPipView : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(bool fill READ fill WRITE setFill NOTIFY fillChanged)
public:
    static const QString viewType;

    explicit AvPipView(QQuickItem *parent = nullptr);

    void setHandoff(AvPipHandoff *handoff) { _handoff = handoff; }
    bool fill() const { return _fill; }
    void setFill(bool fill);
    // {"fill": bool}
    QVariantMap creationParams() const;
    // The platform reports the native view created.
    void platformViewCreated();

signals:
    void fillChanged();

private:
    QPointer<AvPipHandoff> _handoff;
    bool _fill = false;
};

} // namespace zelvo
