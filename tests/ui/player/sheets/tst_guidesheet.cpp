// The programme guide sheet against the loopback provider's short guide:
// the rows the sheet shows, the reminder bell with its toasts, and the
// time column measured at the text scale.
#include "support/testmain.h"
#include "ui/kit/kitaccount.h"
#include "ui/kit/theme/kiticons.h"
#include "ui/player/sheets/guidesheetmodel.h"
#include "ui/viewtestkit.h"

#include "data/userstore/userstore.h"

#include <QCborMap>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

// Its own namespace: the files of a test folder compile together.
namespace tst_guidesheet {

using namespace zelvo;
using namespace zelvo::test;

namespace {

QJsonObject programme(const QString &title, int fromMinutes, int toMinutes)
{
    return QJsonObject{{"title", title},
                       {"start", QStringLiteral("{{datetime:%1}}").arg(fromMinutes)},
                       {"end", QStringLiteral("{{datetime:%1}}").arg(toMinutes)},
                       {"start_timestamp", QStringLiteral("{{epoch:%1}}").arg(fromMinutes)},
                       {"stop_timestamp", QStringLiteral("{{epoch:%1}}").arg(toMinutes)}};
}

ChannelPtr channel(qint64 streamId, const QString &name)
{
    auto made = std::make_shared<Channel>();
    made->key = QStringLiteral("live:%1").arg(streamId);
    made->name = name;
    made->id = QString::number(streamId);
    made->variants = {LiveVariant{streamId, name, {}, 0, std::nullopt}};
    return made;
}

// Stores and removes reminders in the user store as the follow service
// does; fails for programmes named "Fails".
QCoro::Task<bool> storeReminder(ChannelPtr channel, EpgProgram programme)
{
    if (programme.title == QLatin1String("Fails"))
        throw std::runtime_error("scheduling failed");
    UserStore *store = AppState::instance().userStore();
    const qint64 start = programme.start.toMSecsSinceEpoch();
    for (const QCborValue &entry : store->reminders()) {
        const QCborMap map = entry.toMap();
        if (map.value(QStringLiteral("ch")).toString() == channel->key
            && map.value(QStringLiteral("s")).toInteger() == start) {
            store->removeReminder(map.value(QStringLiteral("id")).toInteger());
            co_return false;
        }
    }
    store->addReminder(QCborMap{{QStringLiteral("id"), start / 1000}, {QStringLiteral("ch"), channel->key},
                                {QStringLiteral("cn"), channel->name}, {QStringLiteral("t"), programme.title},
                                {QStringLiteral("s"), start}});
    co_return true;
}

} // namespace

class GuideSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_data.isValid());
        // Channel 101's guide with an ended programme in front, one of no
        // length and one whose reminder fails.
        const QString copy = providerCopy(_data.path(), [](const QString &path, QJsonDocument &json) {
            if (path != QLatin1String("short_epg/101.json"))
                return;
            QJsonObject root = json.object();
            QJsonArray listings = root.value("epg_listings").toArray();
            listings.prepend(programme(QStringLiteral("Ended"), -90, -30));
            listings.append(programme(QStringLiteral("Blink"), 300, 300));
            listings.append(programme(QStringLiteral("Fails"), 400, 460));
            root.insert("epg_listings", listings);
            json.setObject(root);
        });
        QVERIFY(!copy.isEmpty());
        _account = std::make_unique<KitAccount>(copy);
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        GuideSheetModel::toggleReminder = storeReminder;
    }
    void cleanupTestCase()
    {
        GuideSheetModel::toggleReminder = nullptr;
        _account.reset();
    }

    // What the sheet lists: programmes not ended, "Now" on the one on air,
    // a bell on the coming ones, no length for a programme of none.
    void rows()
    {
        GuideSheetModel model;
        model.setInputs(channel(101, QStringLiteral("UK: BBC One HD")), QStringLiteral("a"));
        QVERIFY(QCoro::waitFor(GuideSheetModel::load(&model)));
        QCOMPARE(model.header(), QStringLiteral("UK: BBC One HD · Schedule"));
        const QVariantList rows = model.rows();
        QStringList titles;
        for (const QVariant &row : rows)
            titles.append(row.toMap().value("title").toString());
        QCOMPARE(titles.first(), QStringLiteral("Evening News"));
        QVERIFY(!titles.contains(QStringLiteral("Ended")));
        QCOMPARE(titles.size(), 6);
        QCOMPARE(rows.first().toMap().value("bell").toBool(), false);
        for (qsizetype i = 1; i < rows.size(); ++i)
            QVERIFY2(rows.at(i).toMap().value("bell").toBool(), qPrintable(titles.at(i)));
        const QString blink = rows.at(titles.indexOf(QStringLiteral("Blink"))).toMap().value("subtitle").toString();
        QVERIFY2(blink.startsWith(QStringLiteral("Ends ")), qPrintable(blink));
        QVERIFY2(rows.at(1).toMap().value("subtitle").toString().contains(QStringLiteral(" · Ends ")),
                 qPrintable(rows.at(1).toMap().value("subtitle").toString()));
    }

    // A channel without guide entries, and a screen of another account.
    void emptyAndForeign()
    {
        GuideSheetModel model;
        model.setInputs(channel(555, QStringLiteral("Quiet")), QStringLiteral("a"));
        QVERIFY(QCoro::waitFor(GuideSheetModel::load(&model)));
        QVERIFY(model.rows().isEmpty());
        model.setInputs(channel(101, QStringLiteral("UK: BBC One HD")), QStringLiteral("other"));
        QVERIFY(!QCoro::waitFor(GuideSheetModel::load(&model)));
        QVERIFY(!model.loaded());
    }

    // The bell in the sheet itself: set, removed, and a failure, each with
    // its toast; the bell follows the stored reminder.
    void bell()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QmlHarness harness;
        QQuickWindow *window = harness.load(R"(
import QtQuick
import Zelvo.Player
Window {
    width: 700; height: 700
    GuideSheetModel { id: guide; objectName: "guideModel" }
    GuideSheet { anchors.fill: parent; model: guide }
}
)");
        QVERIFY(window);
        auto *model = harness.window()->findChild<GuideSheetModel *>(QStringLiteral("guideModel"));
        QVERIFY(model);
        model->setInputs(channel(101, QStringLiteral("UK: BBC One HD")), QStringLiteral("a"));
        QVERIFY(QCoro::waitFor(GuideSheetModel::load(model)));
        QVERIFY(harness.item(QStringLiteral("guideHeader"))->isVisible());
        QVERIFY(!harness.item(QStringLiteral("guideEmpty"))->isVisible());
        QVERIFY(harness.item(QStringLiteral("guideNow:0"))->isVisible());
        QVERIFY(!harness.item(QStringLiteral("guideBell:0"))->isVisible());

        QSignalSpy toasts(model, &GuideSheetModel::toastRequested);
        auto reminded = [&] { return model->rows().at(1).toMap().value("reminded").toBool(); };
        QQuickItem *bell = harness.item(QStringLiteral("guideBell:1"));
        QVERIFY(bell && bell->isVisible());
        // The column places the rows on its next polish.
        QQuickItem *last = harness.item(QStringLiteral("guideBell:5"));
        QTRY_VERIFY(last->mapToScene({}).y() > bell->mapToScene({}).y());
        // The bell is an icon of the icon font, set or not (no box).
        QCOMPARE(iconFault(bell, Icons::fontFamily()), QString());
        harness.click(bell);
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("We'll let you know when the program starts"));
        QVERIFY(reminded());
        QVERIFY(harness.item(QStringLiteral("guideBell:1"))->property("active").toBool());
        QCOMPARE(iconFault(harness.item(QStringLiteral("guideBell:1")), Icons::fontFamily()), QString());
        harness.click(harness.item(QStringLiteral("guideBell:1")));
        QTRY_COMPARE(toasts.size(), 2);
        QCOMPARE(toasts.at(1).at(0).toString(), QStringLiteral("Reminder removed"));
        QCOMPARE(toasts.at(1).at(1).toBool(), false);
        QVERIFY(!reminded());

        const int fails = int(model->rows().size()) - 1;
        harness.click(harness.item(QStringLiteral("guideBell:%1").arg(fails)));
        QTRY_COMPARE(toasts.size(), 3);
        QCOMPARE(toasts.at(2).at(0).toString(), QStringLiteral("Something went wrong. Please try again."));
        QCOMPARE(toasts.at(2).at(1).toBool(), true);
    }

    // The column takes the widest label and grows with the text scale,
    // the 2 extra pixels scaled too.
    void timeColumn()
    {
        const QFont font = guideTimeFont();
        const QStringList labels = {QStringLiteral("9:05 AM"), QStringLiteral("11:45 PM"), QStringLiteral("00:00")};
        const double widest = QFontMetricsF(font).horizontalAdvance(QStringLiteral("11:45 PM"));
        QCOMPARE(guideTimeColumnWidth(labels, font, 1.0), std::ceil(widest + 2));
        QFont doubled = font;
        doubled.setPointSizeF(font.pointSizeF() * 2);
        const double wide = QFontMetricsF(doubled).horizontalAdvance(QStringLiteral("11:45 PM"));
        QCOMPARE(guideTimeColumnWidth(labels, font, 2.0), std::ceil(wide + 4));
        QVERIFY(guideTimeColumnWidth(labels, font, 2.0) > guideTimeColumnWidth(labels, font, 1.0));
        QCOMPARE(guideTimeColumnWidth(labels, font, 0), guideTimeColumnWidth(labels, font, 1.0));
    }

private:
    QTemporaryDir _data;
    std::unique_ptr<KitAccount> _account;
};

ZELVO_TEST_MAIN(GuideSheetTest)

#include "tst_guidesheet.moc"
} // namespace tst_guidesheet
