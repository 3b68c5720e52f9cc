#pragma once

// Shared pieces of the view tests: find items by objectName, host a QML
// snippet that imports the interface modules in its own window, and send real input.
#include "app/entry.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextLayout>

#include <memory>

namespace zelvo::test {

inline QQuickItem *findItem(QQuickItem *from, const QString &name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    const auto children = from->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The characters that the window's shown texts (Text and Label items under
// from) hold and that no installed font has, each as "U+XXXX in <text>":
// they would draw as empty boxes.
inline QStringList undrawnCharacters(QQuickItem *from)
{
    QStringList out;
    if (!from || !from->isVisible())
        return out;
    if (from->inherits("QQuickText")) {
        const QString text = from->property("text").toString();
        const QFontMetrics metrics(from->property("font").value<QFont>());
        for (const char32_t code : text.toUcs4()) {
            if (code > 0x20 && !QChar::isSpace(code) && QChar::category(code) != QChar::Other_Format
                && !metrics.inFontUcs4(code))
                out.append(QStringLiteral("U+%1 in \"%2\"").arg(uint(code), 4, 16, QLatin1Char('0')).arg(text));
        }
    }
    const auto children = from->childItems();
    for (QQuickItem *child : children)
        out.append(undrawnCharacters(child));
    return out;
}

// What is wrong with the icon an icon button (or an icon view) under item
// draws, empty when nothing is: its text is laid out as the scene draws it,
// and every glyph must come from the application's icon font, none the
// font's missing-glyph box (glyph 0).
inline QString iconFault(QQuickItem *item, const QString &iconFamily)
{
    if (!item)
        return QStringLiteral("no such item");
    QList<QQuickItem *> texts;
    QList<QQuickItem *> walk{item};
    while (!walk.isEmpty()) {
        QQuickItem *at = walk.takeFirst();
        if (at->inherits("QQuickText") && at->isVisible() && !at->property("text").toString().isEmpty())
            texts.append(at);
        walk.append(at->childItems());
    }
    if (texts.size() != 1)
        return QStringLiteral("%1 drawn texts").arg(texts.size());
    const QString text = texts.first()->property("text").toString();
    QTextLayout layout(text, texts.first()->property("font").value<QFont>());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return QStringLiteral("\"%1\" draws no glyph").arg(text);
    for (const QGlyphRun &run : runs) {
        if (run.rawFont().familyName() != iconFamily)
            return QStringLiteral("\"%1\" drawn in %2").arg(text, run.rawFont().familyName());
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0)
                return QStringLiteral("\"%1\" draws the missing-glyph box").arg(text);
        }
    }
    return {};
}

// Waits for the window to draw and show a new frame. frameSwapped comes
// from the render thread: a QSignalSpy on it counts there, and one that
// goes out of scope while a frame is being swapped is called after its
// end (the heap corruption the window tests saw now and then). A queued
// connection to an object of this thread counts here and is dropped with
// it.
inline bool waitFrameSwapped(QQuickWindow *window, int timeoutMs = 5000)
{
    QObject context;
    int swapped = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, &context, [&swapped] { ++swapped; },
                     Qt::QueuedConnection);
    window->requestUpdate();
    return QTest::qWaitFor([&swapped] { return swapped > 0; }, timeoutMs);
}

// Whether a StackView holding the item is moving pages (busy).
inline bool inMovingStack(const QQuickItem *item)
{
    for (const QQuickItem *it = item; it; it = it->parentItem()) {
        if (it->inherits("QQuickStackView") && it->property("busy").toBool())
            return true;
    }
    return false;
}

// A QML window (its text must make a Window or ApplicationWindow) loaded
// from text, with the application module available.
class QmlHarness {
public:
    QmlHarness() : _engine(std::make_unique<QQmlEngine>()) { prepareQmlEngine(*_engine); }

    // Null (and the errors printed) when the text does not load.
    QQuickWindow *load(const QByteArray &qml, const QString &name = QStringLiteral("Harness.qml"))
    {
        QQmlComponent component(_engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/zelvo-tests/") + name));
        _root.reset(component.create());
        if (!_root) {
            qCritical().noquote() << component.errorString();
            return nullptr;
        }
        _window = qobject_cast<QQuickWindow *>(_root.get());
        if (_window) {
            _window->show();
            _window->requestActivate();
            if (!QTest::qWaitForWindowExposed(_window))
                return nullptr;
        }
        return _window;
    }

    QQmlEngine &engine() { return *_engine; }
    QQuickWindow *window() const { return _window; }
    QQuickItem *item(const QString &name) const
    {
        return _window ? findItem(_window->contentItem(), name) : nullptr;
    }

    // Waits first until no StackView holding the target moves pages: while
    // one does (busy) it keeps every press from its items, and the click
    // would be lost. How long a page's entrance lasts depends on how fast
    // frames come (0.1 to over 1 s were seen on Xvfb), so a click right
    // after a push landed in it or not by chance.
    void click(QQuickItem *target, Qt::MouseButton button = Qt::LeftButton) const
    {
        const QPointer<QQuickItem> guard(target);
        if (!QTest::qWaitFor([&guard] { return !guard || !inMovingStack(guard); }, 5000))
            qWarning() << "QmlHarness::click: the page still moves after 5 s";
        if (!guard) {
            qWarning() << "QmlHarness::click: the target went while its page moved";
            return;
        }
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, button, {}, centre.toPoint());
    }

    // The colour drawn at a scene point of the window (after a frame).
    QColor pixel(QPoint at) const
    {
        const QImage image = _window->grabWindow();
        const qreal ratio = _window->devicePixelRatio();
        return image.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
    }

private:
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QObject> _root;
    QQuickWindow *_window = nullptr;
};

} // namespace zelvo::test
