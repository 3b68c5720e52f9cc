#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zelvo {

// Opens the setup chooser for callers outside multiview (the settings
// page): one short-lived object per opening carries the answer back.
class MultiviewSetupOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MultiviewSetupOpener::open")
    Q_PROPERTY(QQuickItem *anchor READ anchor CONSTANT)
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(bool portrait READ portrait CONSTANT)
    Q_PROPERTY(QSizeF screen READ screen CONSTANT)
public:
    using Done = std::function<void(std::optional<int> count)>;

    explicit MultiviewSetupOpener(QObject *parent = nullptr) : QObject(parent) {}

    // count: none opens with the stored "mvCount". done gets the chosen
    // count, or none when the sheet was dismissed or could not open.
    static void open(QQuickItem *anchor, std::optional<int> count, Done done);
    // The layout name of a tile count in force for the orientation.
    static QString layoutLabel(int count, bool portrait);

    QQuickItem *anchor() const { return _anchor; }
    int count() const { return _count; }
    bool portrait() const { return _portrait; }
    QSizeF screen() const { return _screen; }

    // From the sheet's answer: a count, or undefined when dismissed.
    Q_INVOKABLE void finish(const QVariant &value);

private:
    QPointer<QQuickItem> _anchor;
    int _count = 2;
    bool _portrait = false;
    QSizeF _screen;
    Done _done;
    bool _finished = false;
};

} // namespace zelvo
