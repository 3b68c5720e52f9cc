#pragma once

// Drives a page of the home-media area in a real window as a person would:
// items found by name among the visible ones (closed sheets leave hidden
// copies), scrolled into sight, clicked once settled, typed into key by key.
#include "data/servers/mediasourcestore.h"
#include "features/mediasources/mediasourceservice.h"
#include "ui/homemedia/servers/serverscreen.h"
#include "ui/viewtestkit.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace zelvo::test {

class PageDriver {
protected:
    std::unique_ptr<QmlHarness> _harness;

    QQuickItem *item(const QString &name) const { return _harness->item(name); }
    // The first visible item of that name: closed sheets leave hidden copies.
    static QQuickItem *visibleItem(QQuickItem *from, const QString &name)
    {
        if (!from || !from->isVisible())
            return nullptr;
        if (from->objectName() == name && from->width() > 0)
            return from;
        const auto children = from->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = visibleItem(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem *shown(const QString &name) const { return visibleItem(_harness->window()->contentItem(), name); }
    // The item is visible and lies inside the window (a sheet has slid in).
    QQuickItem *settled(const QString &name) const
    {
        QQuickItem *found = nullptr;
        const bool in = QTest::qWaitFor([&] {
            found = shown(name);
            return found && found->mapToScene(QPointF(0, found->height())).y() <= _harness->window()->height() + 1;
        }, 10000);
        if (in)
            QTest::qWait(250);
        return in ? found : nullptr;
    }
    // Scrolls the views around a shown item until it is in sight.
    void reveal(const QString &name)
    {
        QQuickItem *target = nullptr;
        if (!QTest::qWaitFor([&] { return (target = shown(name)) != nullptr; }, 10000))
            return;
        for (QQuickItem *up = target->parentItem(); up; up = up->parentItem()) {
            if (!up->inherits("QQuickFlickable"))
                continue;
            QQuickItem *content = up->property("contentItem").value<QQuickItem *>();
            const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
            const qreal room = up->height() - target->height();
            const qreal contentY = up->property("contentY").toReal();
            if (y < contentY || y > contentY + room)
                up->setProperty("contentY", std::max<qreal>(0, y - room / 2));
        }
    }
    bool click(const QString &name)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            reveal(name);
            QQuickItem *target = settled(name);
            if (!target)
                break;
            const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
            if (!QRectF(QPointF(0, 0), _harness->window()->size()).contains(centre))
                continue; // the layout moved it meanwhile
            _harness->click(target);
            return true;
        }
        qWarning("not shown: %s", qPrintable(name));
        return false;
    }
    bool type(const QString &field, const QString &text)
    {
        if (!click(field))
            return false;
        QTest::keySequence(_harness->window(), QKeySequence::SelectAll);
        if (text.isEmpty())
            QTest::keyClick(_harness->window(), Qt::Key_Backspace);
        else
            for (const QChar c : text)
                QTest::keyClick(_harness->window(), c.toLatin1());
        return true;
    }
    QString text(const QString &name) const
    {
        QQuickItem *found = shown(name);
        return found ? found->property("text").toString() : QString();
    }
    QString toast() const
    {
        QQuickItem *bar = item(QStringLiteral("appToast"));
        return bar ? bar->property("text").toString() : QString();
    }
};

// The Home Media page itself: its controller, its store, and the outside
// access of saved servers as one person uses it.
class ServerPageDriver : public PageDriver {
protected:
    MediaSourceStore &store() const { return MediaSourceService::instance().store(); }
    ServerScreenState *state() const
    {
        QQuickItem *page = item(QStringLiteral("serverScreen"));
        return page ? page->property("controller").value<ServerScreenState *>() : nullptr;
    }
    void openPage()
    {
        _harness = std::make_unique<QmlHarness>();
        QVERIFY(_harness->load("import QtQuick\nimport QtQuick.Controls\nimport Zelvo.HomeMedia\n"
                               "ApplicationWindow { width: 800; height: 900; visible: true\n"
                               "  ServerScreen { anchors.fill: parent } }\n"));
        QTRY_VERIFY(state() && state()->loaded());
    }

    // `dav` has an outside address the detector finds again; `bare` has
    // none to be found.
    void outsideOfSavedServers(const MediaConnection &dav, const MediaConnection &bare)
    {
        openPage();
        if (QTest::currentTestFailed())
            return;
        // The same use again: nothing stored, nothing said.
        QVERIFY(click(QStringLiteral("serverMenu-") + dav.id));
        QVERIFY(click(QStringLiteral("serverOutside-") + dav.id));
        QVERIFY(click(QStringLiteral("remoteReach-both")));
        QTRY_VERIFY(!shown(QStringLiteral("remoteAskTitle")));
        QTest::qWait(300);
        QCOMPARE(toast(), QString());
        QCOMPARE(store().byId(dav.id)->reach, MediaReach::both);

        // Home only.
        QVERIFY(click(QStringLiteral("serverMenu-") + dav.id));
        QVERIFY(click(QStringLiteral("serverOutside-") + dav.id));
        QVERIFY(click(QStringLiteral("remoteReach-inside")));
        QTRY_COMPARE(toast(), QStringLiteral("Now on your home network only"));
        QCOMPARE(store().byId(dav.id)->outside, std::nullopt);

        // Nothing found for a host.
        QVERIFY(click(QStringLiteral("serverMenu-") + bare.id));
        QVERIFY(click(QStringLiteral("serverOutside-") + bare.id));
        // Detection has a few seconds' budget on a real network.
        QTRY_COMPARE_WITH_TIMEOUT(
            toast(), QStringLiteral("No outside access found for this server. It works on your home network."), 15000);
    }
};

} // namespace zelvo::test
