// The player sheets in a window under Xvfb, opened through their entry
// points on real libmpv: the subtitle and audio sheets' rows and delay
// steps, the size limits, the style sheet's writes to the settings file,
// and the options sheet leading to the stream information.
#include "data/settings/settingsstore.h"
#include "player/mediafiles.h"
#include "player/playertestkit.h"
#include "state/appstate.h"
#include "support/testenv.h"
#include "ui/kit/settingssource.h"
#include "ui/player/sheets/audiodelay.h"
#include "ui/player/sheets/subtitlesession.h"
#include "ui/viewtestkit.h"

#include <QCborValue>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_playersheets {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// The functions are the tests' way into the sheets. Each passes an options object or plain
// arguments and returns the popup, and each counts its closing in closes. Only the two subtitle
// entries count changes, and only options() records aspects. What an entry leaves out, such as
// allowFile in subtitlesOnline(), decides which rows the sheet shows.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

ApplicationWindow {
    id: root
    width: 700
    height: 900
    visible: true
    property int changes: 0
    property int closes: 0
    property var aspects: []

    Item { id: page; anchors.fill: parent }

    function subtitles(player, session) {
        return PlayerSheets.showSubtitleSheet(page, { player: player, session: session, allowFile: true,
                                                      onChanged: () => root.changes++ }, () => root.closes++)
    }
    // A subtitle service that finds one file.
    function subtitlesOnline(player, session) {
        return PlayerSheets.showSubtitleSheet(page, {
            player: player, session: session, onChanged: () => root.changes++,
            fromOnline: (anchor, give) => give({ name: "Film.tr.srt",
                                                 data: "1\n00:00:00,000 --> 00:00:07,500\nMerhaba\n" })
        }, () => root.closes++)
    }
    function audio(player, delay) {
        return PlayerSheets.showAudioSheet(page, delay, player, () => root.closes++)
    }
    function style() { return PlayerSheets.showSubtitleStyleSheet(page, () => root.closes++) }
    function options(player) {
        return PlayerSheets.showPlayerOptionsSheet(page, { aspect: 0, endOfTitle: false, player: player,
                                                           onAspect: a => root.aspects.push(a) }, () => root.closes++)
    }
}
)";

} // namespace

// Every test gets a fresh support folder, app state and window from init(), so settings written by
// one test never reach the next and the counters in the window start at zero.
class PlayerSheetsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SupportDir> _dir;
    std::unique_ptr<QmlHarness> _h;

    QQuickItem *item(const QString &name) const { return _h->item(name); }
    // An absent item gives an empty string, so a comparison with expected text fails instead of
    // crashing.
    QString text(const QString &name) const { return item(name) ? item(name)->property("text").toString() : QString(); }

    // Calls a function of the window's QML. Its parameters are untyped there, so each argument and
    // the result travel as QVariant. Null if the call fails or returns no object.
    template<typename... Args>
    QObject *call(const char *method, const Args &...args)
    {
        QVariant result;
        const bool ok = QMetaObject::invokeMethod(_h->window(), method, Q_RETURN_ARG(QVariant, result),
                                                  Q_ARG(QVariant, QVariant::fromValue(args))...);
        return ok ? result.value<QObject *>() : nullptr;
    }

    // The popup's opened property turns true only after its enter transition, so rows are looked
    // at once the sheet has settled. A null popup counts as not opened.
    static bool opened(QObject *popup)
    {
        return popup && QTest::qWaitFor([popup] { return popup->property("opened").toBool(); });
    }

    // Clicks n times, the row scrolled into view first.
    void press(const QString &name, int times = 1)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        // Only the nearest flickable ancestor is scrolled; a row outside one is clicked where it
        // stands.
        for (QQuickItem *up = target->parentItem(); up; up = up->parentItem()) {
            if (!up->inherits("QQuickFlickable"))
                continue;
            auto *content = up->property("contentItem").value<QQuickItem *>();
            // Puts the row a third of the way down the view, within the scroll range. With a view
            // of 900 and content of 1200, most is 300: a row at 400 scrolls to 100, one at 800
            // would ask for 500 and gets 300. Content shorter than the view gives most = 0.
            const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
            const qreal most = qMax(0.0, up->property("contentHeight").toReal() - up->height());
            up->setProperty("contentY", qBound(0.0, y - up->height() / 3, most));
            break;
        }
        // A sheet slides in: wait until the row stands inside the window.
        QTRY_VERIFY2(QRectF(QPointF(0, 0), _h->window()->size())
                         .contains(target->mapRectToScene(QRectF(0, 0, target->width(), target->height()))),
                     qPrintable(name));
        // The item is looked up once and clicked repeatedly, so it has to survive its own clicks,
        // as the delay and size buttons do.
        for (int i = 0; i < times; ++i)
            _h->click(target);
    }

    // A player with a local test video loaded, or null if the file can't be made or doesn't load
    // in 20 s. The caller owns it and hands the sheets a plain pointer.
    std::unique_ptr<MpvPlayer> playing()
    {
        QString error;
        const QString file = seekVideo(8, &error);
        if (!error.isEmpty())
            return nullptr;
        MpvPlayer::Config config;
        config.localFile = true;
        config.cacheBytes = 16 * 1024 * 1024;
        auto player = std::make_unique<MpvPlayer>(config);
        auto loaded = start(player->load(file, std::nullopt, std::nullopt));
        // Waits for the track list as well as for the load: the sheets' titles and rows are
        // checked right after opening and need the tracks to be known.
        if (!QTest::qWaitFor([&] { return loaded->done && player->trackList().size() >= 2; }, 20000))
            return nullptr;
        return player;
    }

    // Reads the style from the file on disk, not from the store's memory, so it proves that a
    // change was really written. An empty object stands for a failed flush or an unreadable file.
    QJsonObject storedStyle()
    {
        SettingsStore *settings = appSettingsStore();
        // Without the flush a change could still be waiting in memory and the file would show the
        // old style.
        if (!QCoro::waitFor(settings->flush()))
            return {};
        QFile file(AppState::instance().root() + QStringLiteral("/settings.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("subtitleStyle")).toObject();
    }

private Q_SLOTS:
    void init()
    {
        // The folder comes before the state, which loads from it, and the state is installed
        // before the window, whose sheets use the settings store.
        _dir = std::make_unique<SupportDir>();
        auto state = std::make_unique<AppState>();
        QCoro::waitFor(state->init());
        AppState::setInstanceForTest(std::move(state));
        QVERIFY(appSettingsStore());
        _h = std::make_unique<QmlHarness>();
        QVERIFY(_h->load(kWindow));
    }
    void cleanup()
    {
        // The reverse of init(): the window goes while the state still exists. The folder stays
        // until no player is counted any more, as a closing player may take a while.
        _h.reset();
        AppState::setInstanceForTest(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
        _dir.reset();
    }

    void subtitleSheetRowsDelayAndSize()
    {
        auto player = playing();
        QVERIFY(player);
        SubtitleSession session;
        // The casts make the variant hold a QObject pointer, the form in which QML receives the
        // player and the session.
        QVERIFY(opened(call("subtitles", static_cast<QObject *>(player.get()), static_cast<QObject *>(&session))));
        // The test video has no subtitle track, so only "Off" is listed.
        QCOMPARE(text("subtitleSheetTitle"), QStringLiteral("Subtitles (0)"));
        QVERIFY(!item("subtitleOff")->isVisible());
        QCOMPARE(text("subtitleTrack:no"), QStringLiteral("Off"));
        QVERIFY(item("subtitleLoadFile")->isVisible());
        QVERIFY(!item("subtitleFromNetwork")->isVisible());
        QCOMPARE(text("subtitleEncodingValue"), QStringLiteral("Automatic"));

        // The step buttons are labelled with the real minus sign U+2212, while the value line
        // below uses a plain hyphen, as in "-60.0 s".
        QCOMPARE(text("subtitleDelay-1.0"), QStringLiteral("\u22121"));
        QCOMPARE(text("subtitleDelay-0.1"), QStringLiteral("\u22120.1"));
        QCOMPARE(text("subtitleDelay0.1"), QStringLiteral("+0.1"));
        QCOMPARE(text("subtitleDelayValue"), QStringLiteral("0.0 s"));
        // Sixty clicks reach the limit of 60 s; the extra one shows that the value stops there.
        // The way down takes 120 clicks to -60 s, again with one to spare.
        press(QStringLiteral("subtitleDelay1.0"), 61);
        QCOMPARE(text("subtitleDelayValue"), QStringLiteral("60.0 s"));
        // The label changes with the click, but the player is polled until it reports the same
        // delay.
        QTRY_COMPARE(readProperty(player.get(), QStringLiteral("sub-delay")).value.toDouble(), 60.0);
        press(QStringLiteral("subtitleDelay-1.0"), 121);
        QCOMPARE(text("subtitleDelayValue"), QStringLiteral("-60.0 s"));

        // Ten steps of a tenth land on the limits exactly.
        QCOMPARE(text("subtitleScaleValue"), QStringLiteral("100%"));
        // 100% less four steps of 10% is 60%, the lower limit, where the button turns off;
        // fourteen steps up from there make 200%, the upper one.
        press(QStringLiteral("subtitleSmaller"), 4);
        QCOMPARE(text("subtitleScaleValue"), QStringLiteral("60%"));
        QVERIFY(!item("subtitleSmaller")->isEnabled());
        press(QStringLiteral("subtitleLarger"), 14);
        QCOMPARE(text("subtitleScaleValue"), QStringLiteral("200%"));
        QVERIFY(!item("subtitleLarger")->isEnabled());
        QCOMPARE(appSettingsStore()->subtitleScale(), 2.0);
        // 4 + 14 size clicks. The 182 delay clicks before them reported no change.
        QCOMPARE(_h->window()->property("changes").toInt(), 18);

        // The encoding picker and the style sheet open over the sheet.
        press(QStringLiteral("subtitleEncodingRow"));
        QTRY_VERIFY(item("encoding:cp1252"));
        QCOMPARE(text("encoding:cp1252"), QStringLiteral("Windows-1252 (Western European)"));
        QVERIFY(item("encoding:auto")->property("marked").toBool());
        press(QStringLiteral("encoding:cp1252"));
        QTRY_COMPARE(text("subtitleEncodingValue"), QStringLiteral("Windows-1252 (Western European)"));
        QCOMPARE(appSettingsStore()->subtitleEncoding(), QStringLiteral("cp1252"));
        press(QStringLiteral("subtitleStyleRow"));
        QTRY_VERIFY(item("subtitleStyleSheet"));
        // Neither the encoding picker nor the style sheet closed the subtitle sheet beneath.
        QCOMPARE(_h->window()->property("closes").toInt(), 0);
    }

    // A subtitle from the internet row: shown after the sheet closed, with
    // the toast naming it; the sheet then lists it as the file.
    void onlineSubtitleIsAdded()
    {
        auto player = playing();
        QVERIFY(player);
        SubtitleSession session;
        QVERIFY(opened(call("subtitlesOnline", static_cast<QObject *>(player.get()), static_cast<QObject *>(&session))));
        QVERIFY(!item("subtitleLoadFile")->isVisible());
        QVERIFY(!item("subtitleFromNetwork")->isVisible());
        press(QStringLiteral("subtitleFromOnline"));
        // The pick closes the sheet first, so the toast is looked for only afterwards.
        QTRY_COMPARE(_h->window()->property("closes").toInt(), 1);
        QTRY_VERIFY(item("appToast"));
        QCOMPARE(text("appToast"), QStringLiteral("Subtitle added: Film.tr.srt"));
        // The cue lasts from 0 to 7.5 s, so the text can be read only while playback is inside
        // that span.
        QTRY_COMPARE_WITH_TIMEOUT(player->subtitleText(), QStringLiteral("Merhaba"), 10000);
        QCOMPARE(session.externalName(), QStringLiteral("Film.tr.srt"));
        QVERIFY(_h->window()->property("changes").toInt() >= 1);

        // A new sheet on the same session: the added file is kept by the session, not by the sheet
        // that fetched it.
        QVERIFY(opened(call("subtitles", static_cast<QObject *>(player.get()), static_cast<QObject *>(&session))));
        QTRY_COMPARE(text("subtitleSheetTitle"), QStringLiteral("Subtitles (1)"));
        QCOMPARE(text("subtitleExternal"), QStringLiteral("Film.tr.srt (file)"));
        // The marks exclude each other: with the file shown, "Off" loses its mark.
        QVERIFY(item("subtitleExternal")->property("marked").toBool());
        QVERIFY(!item("subtitleTrack:no")->property("marked").toBool());
    }

    void audioSheetTracksAndDelay()
    {
        auto player = playing();
        QVERIFY(player);
        AudioDelay delay;
        QVERIFY(opened(call("audio", static_cast<QObject *>(player.get()), static_cast<QObject *>(&delay))));
        QCOMPARE(text("audioSheetTitle"), QStringLiteral("Audio (1)"));
        QCOMPARE(text("audioTrack:no"), QStringLiteral("Off"));
        QVERIFY(item("audioTrack:1"));
        // The audio delay ends at 10 s, not at 60 s like the subtitle delay; the eleventh click
        // has no effect.
        press(QStringLiteral("audioDelay1.0"), 11);
        QCOMPARE(text("audioDelayValue"), QStringLiteral("10.0 s"));
        QTRY_COMPARE(readProperty(player.get(), QStringLiteral("audio-delay")).value.toDouble(), 10.0);
        press(QStringLiteral("audioTrack:no"));
        // Choosing a track closes the sheet, while the delay steps before it left it open for the
        // next click.
        QTRY_COMPARE(_h->window()->property("closes").toInt(), 1);
        // libmpv reads "no" back as the flag false.
        QTRY_COMPARE(readProperty(player.get(), QStringLiteral("aid")).value.toString(), QStringLiteral("false"));
    }

    void styleSheetStoresEveryChange()
    {
        // No player is passed: the style sheet works on the settings store alone.
        QVERIFY(opened(call("style")));
        QQuickItem *cyan = item("textSwatch2");
        QVERIFY(cyan);
        // Labels show the colour without its alpha; the stored value below carries it, so 00E5FF
        // becomes 0xFF00E5FF.
        QCOMPARE(cyan->property("label").toString(), QStringLiteral("Color 00E5FF"));
        QCOMPARE(item("textSwatch6")->property("label").toString(), QStringLiteral("Color 000000"));
        QCOMPARE(item("backgroundSwatch0")->property("label").toString(), QStringLiteral("None"));
        QVERIFY(item("backgroundSwatch0")->property("isNone").toBool());
        // Swatch 1 is the default background, chosen before anything has been picked.
        QVERIFY(item("backgroundSwatch1")->property("selected").toBool());

        press(QStringLiteral("textSwatch2"));
        press(QStringLiteral("backgroundSwatch0"));
        QJsonObject style = storedStyle();
        // Colours are compared as 64-bit numbers: 0xFF00E5FF is 4278248959, beyond a signed 32-bit
        // int.
        QCOMPARE(style.value("fg").toInteger(), qint64(0xFF00E5FF));
        // "None" is stored as 0, a fully transparent colour.
        QCOMPARE(style.value("bg").toInteger(), qint64(0));
        QVERIFY(item("textSwatch2")->property("selected").toBool());
        QVERIFY(!item("textSwatch0")->property("selected").toBool());

        press(QStringLiteral("styleSmaller"), 4);
        QCOMPARE(text("styleScaleValue"), QStringLiteral("60%"));
        QVERIFY(!item("styleSmaller")->isEnabled());
        press(QStringLiteral("styleLarger"), 14);
        QCOMPARE(text("styleScaleValue"), QStringLiteral("200%"));
        QVERIFY(!item("styleLarger")->isEnabled());
        // The preview text grows with the scale; 44 pixels is its size at 200%.
        QCOMPARE(item("subtitlePreviewText")->property("font").value<QFont>().pixelSize(), 44);
        press(QStringLiteral("styleSmaller"), 14);
        QCOMPARE(text("styleScaleValue"), QStringLiteral("60%"));
        // Both are toggles: bold starts off and turns on, the outline starts on and turns off.
        press(QStringLiteral("styleBold"));
        press(QStringLiteral("styleOutline"));
        style = storedStyle();
        // The scale is stored as a factor, 60% as 0.6. QCOMPARE allows doubles a tiny difference,
        // so rounding from the many steps of a tenth doesn't matter.
        QCOMPARE(style.value("scale").toDouble(), 0.6);
        QCOMPARE(style.value("bold").toBool(), true);
        QCOMPARE(style.value("outline").toBool(), false);

        // A colour of no swatch marks none of its row.
        appSettingsStore()->setSubtitleStyle(appSettingsStore()->subtitleStyle().copyWith({}, 0xFF123456));
        QTRY_VERIFY(!item("textSwatch2")->property("selected").toBool());
        // All seven text swatches, 0 to 6.
        for (int i = 0; i < 7; ++i)
            QVERIFY(!item(QStringLiteral("textSwatch%1").arg(i))->property("selected").toBool());

        // One press restores every part of the style, including the text colour set outside the
        // sheet. The default background 0xAA000000 is black at alpha 170 of 255, about two thirds
        // opaque.
        press(QStringLiteral("subtitleStyleReset"));
        style = storedStyle();
        QCOMPARE(style.value("scale").toDouble(), 1.0);
        QCOMPARE(style.value("fg").toInteger(), qint64(0xFFFFFFFF));
        QCOMPARE(style.value("bg").toInteger(), qint64(0xAA000000));
        QCOMPARE(style.value("outline").toBool(), true);
        QCOMPARE(style.value("outlineColor").toInteger(), qint64(0xFF000000));
        QCOMPARE(style.value("bold").toBool(), false);
        QCOMPARE(text("styleScaleValue"), QStringLiteral("100%"));
    }

    void optionsSheetLeadsToStreamInfo()
    {
        auto player = playing();
        QVERIFY(player);
        // The entry passes no speeds and starts with aspect 0.
        QVERIFY(opened(call("options", static_cast<QObject *>(player.get()))));
        // A live channel: no speed and no "When this ends".
        QVERIFY(!item("speed1.0"));
        // These rows don't exist at all, so item() returns null; asking one for isVisible() would
        // crash.
        QVERIFY(!item("sleepEnd"));
        QVERIFY(item("sleep15"));
        press(QStringLiteral("aspectfill"));
        // Exactly one report, with 1 for "fill". The mark moves to the row while the sheet stays
        // open.
        QCOMPARE(_h->window()->property("aspects").toList(), QVariantList({1}));
        QVERIFY(item("aspectfill")->property("marked").toBool());
        press(QStringLiteral("optInfo"));
        // The rows are filled from the running player, so both the sheet and its first row are
        // waited for.
        QTRY_VERIFY_WITH_TIMEOUT(item("streamInfoSheet") && item("streamInfoRow:0"), 10000);
        // The second child of a row holds its value; the first row's value must become "mpv".
        QTRY_COMPARE_WITH_TIMEOUT(item("streamInfoRow:0")->childItems().at(1)->property("text").toString(),
                                  QStringLiteral("mpv"), 10000);
    }
};

ZELVO_PLAYER_TEST_MAIN(PlayerSheetsTest)

#include "tst_playersheets.moc"
} // namespace tst_playersheets
