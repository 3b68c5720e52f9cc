// Names from the provider that look like markup, in the real root view and
// the guide sheet under Xvfb: a channel, its category, a movie, an episode
// and a programme of the guide named with bold tags and pictures (one on
// the loopback server, one a local file). Every text item that shows such a
// name draws it as the characters it holds: no tag is read, no picture is
// asked for and the file is never opened.
#include "support/testmain.h"
#include "ui/kit/kitaccount.h"
#include "ui/player/sheets/guidesheetmodel.h"
#include "ui/shell/shelltestkit.h"

#include "data/catalog/catalog.h"
#include "state/appstate.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <unistd.h>

// Its own namespace: the files of a test folder compile together.
namespace tst_markupnames {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// Counts the times anything opens or reads one file.
class FileOpens {
public:
    // The watch is set in the constructor, and inotify reports nothing that happened earlier, so
    // the object must exist before the code under test runs. Non-blocking reads let take() empty
    // the queue without hanging when no event is waiting.
    explicit FileOpens(const QString &path)
        : _fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // The file must already exist: on a missing path the call fails, _watch becomes -1 and
        // watching() tells. Opening and reading are both watched, writing is not.
        if (_fd >= 0)
            _watch = inotify_add_watch(_fd, path.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS);
    }
    // Closing the inotify descriptor also drops its watch, so the watch needs no removal of its
    // own.
    ~FileOpens()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    // Ask this before relying on take(): with no descriptor or no watch, take() finds no events
    // and returns 0, which would look like a file nobody touched.
    bool watching() const { return _fd >= 0 && _watch >= 0; }
    // Empties the queue and returns the events found, so a second call counts only what came
    // later. It counts events, not openings: one open and one read make 2. The tests only compare
    // with 0.
    int take()
    {
        int opens = 0;
        // The bytes are read in place as inotify_event, so the buffer has to be aligned for that
        // type.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(_fd, buffer, sizeof buffer);
            // An empty queue makes the non-blocking read fail with -1, which is the normal way out
            // of the loop.
            if (got <= 0)
                return opens;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                ++opens;
                // Events vary in length: a fixed header, then len bytes of name. Stepping by the
                // header alone would land inside a name whenever len is not 0.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int _fd = -1;
    int _watch = -1;
};

// Text items: Text, Label and the labels inside the controls.
bool isTextItem(const QQuickItem *item)
{
    // Items are recognised by their properties, so types derived from Text count too. All of them
    // are needed: a Button has text and font but no textFormat, so its inner label is taken and
    // the button itself is not.
    return item->metaObject()->inherits(&QQuickItem::staticMetaObject)
        && item->metaObject()->indexOfProperty("textFormat") >= 0
        && item->metaObject()->indexOfProperty("text") >= 0
        && item->metaObject()->indexOfProperty("font") >= 0;
}

// Walks the visual children depth first, parent before child, hidden items included. A null start
// adds nothing, so the result of shown() can be passed on unchecked.
void collect(QQuickItem *from, QList<QQuickItem *> &into)
{
    if (!from)
        return;
    if (isTextItem(from))
        into.append(from);
    for (QQuickItem *child : from->childItems())
        collect(child, into);
}

} // namespace

// Each case gets its own temporary folder, probe file and provider from init(), and cleanup()
// drops them. The catalogue names are built by markup(), and shownCount() both finds and judges
// them on screen.
class MarkupNamesTest : public ShellViewTest {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _data;
    // Lies beside the served folder, not in it. markup() puts its path into the second picture,
    // and FileOpens watches it.
    QString _probeFile;
    std::unique_ptr<FakeProvider> _provider;
    // The first fault shownCount() met, empty while there is none. It is kept because shownCount()
    // runs inside polling checks: a fault seen in one round stays, even if a later round finds the
    // item in order. The tests read it after each wait.
    QString _bad;

    QString served() const { return _data->filePath(QStringLiteral("provider")); }

    // A name that rich text would turn into a bold word and two pictures.
    QString markup(const QString &word) const
    {
        // Needs the provider listening and _probeFile set, as both go into the text. The three
        // values are filled in one call, so a percent sign inside one of them is not taken for a
        // marker. The path starts with a slash, which gives the usual three after "file:".
        return QStringLiteral("<b>%1</b> <img src=\"%2/probe.png\"> <img src=\"file://%3\">")
            .arg(word, _provider->baseUrl(), _probeFile);
    }

    // How many visible text items show the name with the word. Each one
    // found is checked: plain text, as wide as its characters; the first
    // that is not lands in _bad.
    int shownCount(QQuickItem *root, const QString &word)
    {
        QList<QQuickItem *> texts;
        collect(root, texts);
        int shown = 0;
        for (QQuickItem *text : std::as_const(texts)) {
            const QString value = text->property("text").toString();
            // The property holds the source text whatever the format, so an item that draws the
            // name as rich text is still found here and then caught below.
            if (!value.contains(QStringLiteral("<b>") + word + QStringLiteral("</b>")))
                continue;
            const QString where = QStringLiteral("\"%1\" (%2 \"%3\" in %4)")
                                      .arg(value, QString::fromLatin1(text->metaObject()->className()),
                                           text->objectName(),
                                           text->parentItem()
                                               ? QString::fromLatin1(text->parentItem()->metaObject()->className())
                                               : QString());
            // The characters drawn, not a bold word and two pictures.
            const QFontMetricsF metrics(text->property("font").value<QFont>());
            // Measured from the first "<", so a prefix before the name does not raise the width
            // asked for.
            const double characters = metrics.horizontalAdvance(value.mid(value.indexOf(QLatin1Char('<'))));
            // The format is tested before the width. The width test allows a tenth of slack: if
            // the characters measure 1000, an implicit width of 900 passes and 899 does not. The
            // implicit width is used because a narrow or elided item still reports the room its
            // text wants.
            if (text->property("textFormat").toInt() != Qt::PlainText && _bad.isEmpty())
                _bad = QStringLiteral("not plain text: ") + where;
            else if (text->implicitWidth() < 0.9 * characters && _bad.isEmpty())
                _bad = QStringLiteral("drawn %1 wide for %2 of characters: ").arg(text->implicitWidth()).arg(characters)
                    + where;
            // Hidden items were checked above like the others, and are only left out of the count.
            // An item inside a hidden parent counts as hidden too.
            if (text->isVisible())
                ++shown;
        }
        return shown;
    }

    // Null both for an item that does not exist yet and for one that is hidden, so the tests can
    // poll it while a page is being built.
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }

    // Waits for the item, then for a frame, so that it has its place before the centre is worked
    // out. A failed check in here returns from this helper only; the calling test runs on to its
    // next check.
    void click(const QString &name)
    {
        QTRY_VERIFY2(shown(name), qPrintable(name));
        QVERIFY(waitFrameSwapped(_window));
        // Looked up again, since the item may have been replaced while the frame was awaited.
        QQuickItem *target = item(name);
        // Scene coordinates are those of the window: an item of 40 by 20 at (100, 50) is clicked
        // at (120, 60).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, Qt::LeftButton, {}, centre.toPoint());
    }

    // Waits for the page to be gone and for the stack's transition to end, so that the next click
    // does not fall on views still moving.
    void back()
    {
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_COMPARE(depth(), 1);
        QTRY_VERIFY(!stack()->property("busy").toBool());
    }

    // The provider's files, renamed, into the served folder: they name the
    // provider's own port, so they are written once it listens.
    void writeProvider()
    {
        // Works on its own copy of the list and returns it. An id that is not in the list changes
        // nothing and is not reported.
        const auto rename = [](QJsonArray list, const char *idField, const QString &id, const char *field,
                               const QString &name) {
            for (qsizetype i = 0; i < list.size(); ++i) {
                QJsonObject entry = list.at(i).toObject();
                // Compared as text, so an id written as the number 201 and one written as "201"
                // both match. The loop runs on after a hit, so repeated ids are all renamed.
                if (entry.value(QLatin1String(idField)).toVariant().toString() == id) {
                    entry.insert(QLatin1String(field), name);
                    // The entry is a copy, so the change counts only once it is put back.
                    list.replace(i, entry);
                }
            }
            return list;
        };
        // Files that match none of the branches keep their content.
        const QString copy = providerCopy(served(), [&](const QString &path, QJsonDocument &json) {
            if (path == QLatin1String("get_live_streams.json")) {
                json.setArray(rename(json.array(), "stream_id", QStringLiteral("201"), "name", markup("Chan")));
            } else if (path == QLatin1String("get_live_categories.json")) {
                json.setArray(rename(json.array(), "category_id", QStringLiteral("2"), "category_name", markup("Cat")));
            } else if (path == QLatin1String("get_vod_streams.json")) {
                json.setArray(rename(json.array(), "stream_id", QStringLiteral("1001"), "name", markup("Film")));
            } else if (path == QLatin1String("series_info/501.json")) {
                // Every level taken out of the document is a copy, so the changed list goes back
                // into "episodes", that into the root and the root into the document. Leaving out
                // one step would lose the new title.
                QJsonObject root = json.object();
                QJsonObject episodes = root.value("episodes").toObject();
                episodes.insert("1", rename(episodes.value("1").toArray(), "id", QStringLiteral("5001"), "title",
                                            markup("Ep")));
                root.insert("episodes", episodes);
                json.setObject(root);
            } else if (path == QLatin1String("short_epg/101.json")) {
                // Short-guide titles travel as Base64.
                QJsonObject root = json.object();
                QJsonArray listings = root.value("epg_listings").toArray();
                // Relies on the file having at least one listing, because replace() needs an
                // existing index.
                QJsonObject first = listings.at(0).toObject();
                first.insert("title", QString::fromLatin1(markup("Show").toUtf8().toBase64()));
                listings.replace(0, first);
                root.insert("epg_listings", listings);
                json.setObject(root);
            }
        });
        QVERIFY(!copy.isEmpty());
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }

    // The order matters: markup() needs the probe's path and the provider's address, so the files
    // are written after listen(). The probe must be there before a test can watch it.
    void init()
    {
        beginCase();
        _data = std::make_unique<QTemporaryDir>();
        QVERIFY(_data->isValid());
        _probeFile = _data->filePath(QStringLiteral("probe.png"));
        QFile probe(_probeFile);
        QVERIFY(probe.open(QIODevice::WriteOnly));
        // Written and closed before any watch is set, so this is not counted. The content does not
        // matter: the opening alone would give a picture away.
        probe.write("not a picture");
        probe.close();
        QVERIFY(QDir().mkpath(served()));
        _provider = std::make_unique<FakeProvider>(served());
        QVERIFY(_provider->listen());
        writeProvider();
        // It took its sign-in from a folder still empty.
        _provider->setCredentials(QStringLiteral("demo"), QStringLiteral("demo-pass"));
        // All cases run on one test object, so a fault left by the last case would fail this one.
        _bad.clear();
    }

    // Runs after a failed case as well. The provider goes before the folder it serves.
    void cleanup()
    {
        endCase();
        _provider.reset();
        _data.reset();
    }

    // Follows the names from the provider through sign-in and refresh to the screens. The watch is
    // set first, so an opening of the file at any stage is counted.
    void namesAreDrawnAsTheyStand()
    {
        FileOpens opens(_probeFile);
        QVERIFY(opens.watching());
        QCoro::waitFor(StartUp::_services());
        AppState &state = AppState::instance();
        const Profile profile(QStringLiteral("a"), QStringLiteral("Account a"), _provider->baseUrl(),
                              QStringLiteral("demo"), QStringLiteral("demo-pass"));
        QCoro::waitFor(state.profiles().upsert(profile));
        QCoro::waitFor(state.openProfile(profile));
        // The catalogue has to be loaded before the root view is opened, as the screens below look
        // for its renamed entries.
        QCOMPARE(QCoro::waitFor(state.refresh()).kind, RefreshOutcomeKind::ok);
        // Poster cards show their titles too.
        state.settings().setShowPosterTitles(true);
        QVERIFY(openRootView(QStringLiteral("shellRail")));
        QQuickItem *root = _window->contentItem();

        // Live: the channel's card and its category in the side list.
        click(QStringLiteral("shellRailItem1"));
        QTRY_VERIFY(shown(QStringLiteral("browseScreen:live")));
        // The macro repeats the call until it holds, so every round also checks the items it
        // finds. More than 0 is enough, since a name may be shown in several places.
        QTRY_VERIFY(shownCount(root, QStringLiteral("Cat")) > 0);
        click(QStringLiteral("browseRow:2"));
        QTRY_VERIFY(shownCount(root, QStringLiteral("Chan")) > 0);
        QVERIFY2(_bad.isEmpty(), qPrintable(_bad));

        // Movies: the card, then the movie's page.
        click(QStringLiteral("shellRailItem2"));
        QTRY_VERIFY(shownCount(root, QStringLiteral("Film")) > 0);
        QVERIFY2(_bad.isEmpty(), qPrintable(_bad));
        click(QStringLiteral("browseTile:movie:1001"));
        QTRY_VERIFY(shown(QStringLiteral("movieDetailScreen")));
        // Searched from the page itself, because a card in the list beneath it carries the same
        // name. Should the page vanish between two rounds, the null is harmless.
        QTRY_VERIFY(shownCount(shown(QStringLiteral("movieDetailScreen")), QStringLiteral("Film")) > 0);
        QVERIFY2(_bad.isEmpty(), qPrintable(_bad));
        back();

        // Series: the episode on the series page.
        click(QStringLiteral("shellRailItem3"));
        QTRY_VERIFY(shown(QStringLiteral("browseScreen:series")));
        click(QStringLiteral("browseRow:20"));
        click(QStringLiteral("browseTile:series:501"));
        QTRY_VERIFY(shown(QStringLiteral("seriesDetailScreen")));
        // Only one episode carries this word, so the whole window can be searched. The wait is 10
        // seconds instead of the usual 5.
        QTRY_VERIFY_WITH_TIMEOUT(shownCount(root, QStringLiteral("Ep")) > 0, 10000);
        QVERIFY2(_bad.isEmpty(), qPrintable(_bad));
        back();

        // The guide: the programme in the player's schedule sheet.
        QQmlComponent sheet(_engine.get());
        sheet.setData(R"(
import QtQuick
import Zelvo.Player
Window {
    width: 700; height: 700; visible: true
    GuideSheetModel { id: guide; objectName: "guideModel" }
    GuideSheet { anchors.fill: parent; model: guide }
}
)", QUrl(QStringLiteral("qrc:/zelvo-tests/Guide.qml")));
        // Owns the window and, through it, the model; the two plain pointers taken below are valid
        // only until the reset.
        std::unique_ptr<QObject> guideWindow(sheet.create());
        QVERIFY2(guideWindow, qPrintable(sheet.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(guideWindow.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *model = window->findChild<GuideSheetModel *>(QStringLiteral("guideModel"));
        // Built by hand with id 101, the one whose short guide was renamed in writeProvider(). Its
        // own name is ordinary, so only the programme's title is under test.
        auto channel = std::make_shared<Channel>();
        channel->key = QStringLiteral("live:101");
        channel->name = QStringLiteral("UK: BBC One HD");
        channel->id = QStringLiteral("101");
        channel->variants = {LiveVariant{101, channel->name, {}, 0, std::nullopt}};
        // "a" is the id of the profile opened above. The inputs are set before load() is called on
        // the model.
        model->setInputs(channel, QStringLiteral("a"));
        QVERIFY(QCoro::waitFor(GuideSheetModel::load(model)));
        QTRY_VERIFY(shownCount(window->contentItem(), QStringLiteral("Show")) > 0);
        QVERIFY2(_bad.isEmpty(), qPrintable(_bad));
        QVERIFY(waitFrameSwapped(window));
        guideWindow.reset();

        // Nothing asked for either picture.
        QVERIFY(waitFrameSwapped(_window));
        for (const HttpRequest &request : _provider->requests())
            QVERIFY2(!request.path.contains(QStringLiteral("probe")), request.target.constData());
        // Covers everything since the watch was set, as nothing has emptied the queue before.
        QCOMPARE(opens.take(), 0);
    }

    // The style's controls with such a name as their text: their label
    // shows it as it stands, and neither picture is asked for.
    void controlsDrawTheirTextPlain()
    {
        FileOpens opens(_probeFile);
        QVERIFY(opens.watching());
        QmlHarness harness;
        // The name goes into a QML string literal, so its double quotes are escaped further down:
        // src=" becomes src=\". Unescaped, the first one would end the literal.
        const QString name = markup(QStringLiteral("Ctl"));
        QQuickWindow *window = harness.load(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
Window {
    width: 900; height: 600
    readonly property string name: "%1"
    Column {
        Button { text: name }
        Button { text: name; highlighted: true; icon.source: "qrc:/qt-project.org/imports/QtQuick/Controls/Basic/images/check.png" }
        ToolButton { text: name }
        ItemDelegate { text: name; width: 400 }
        MenuItem { text: name; width: 400 }
        TabButton { text: name }
        CheckBox { text: name }
        Switch { text: name }
        RadioButton { text: name }
        Label { text: name }
        TextField { placeholderText: name; width: 400 }
    }
}
)").arg(QString(name).replace(QLatin1Char('"'), QStringLiteral("\\\""))).toUtf8());
        QVERIFY(window);
        QVERIFY(waitFrameSwapped(window));
        // Eleven controls with one text item each; for the TextField it is the placeholder. The
        // exact number also catches a control whose label is hidden or missing, which a check for
        // more than 0 would let pass.
        QCOMPARE(shownCount(window->contentItem(), QStringLiteral("Ctl")), 11);
        QVERIFY2(_bad.isEmpty(), qPrintable(_bad));
        for (const HttpRequest &request : _provider->requests())
            QVERIFY2(!request.path.contains(QStringLiteral("probe")), request.target.constData());
        QCOMPARE(opens.take(), 0);
    }

    // The style's label for icon and text places both where the stock one
    // does, in each way of showing them.
    void iconLabelLayoutMatchesTheStockOne_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<bool>("withIcon");
        // Four ways of display, two alignments, with and without icon: 16 rows, tagged like
        // "TextOnly AlignLeft no icon".
        for (const char *display : {"TextBesideIcon", "TextUnderIcon", "TextOnly", "IconOnly"}) {
            for (const char *alignment : {"AlignCenter", "AlignLeft"}) {
                for (const bool withIcon : {true, false})
                    QTest::addRow("%s %s %s", display, alignment, withIcon ? "icon" : "no icon")
                        << QString::fromLatin1(display) << QString::fromLatin1(alignment) << withIcon;
            }
        }
    }

    void iconLabelLayoutMatchesTheStockOne()
    {
        QFETCH(QString, display);
        QFETCH(QString, alignment);
        QFETCH(bool, withIcon);
        QmlHarness harness;
        // Both labels are made from this one text, so they differ in type and object name only.
        // The paddings are all different so that mixed-up sides show: they leave 300 - 16 = 284 by
        // 90 - 6 = 84, with the middle at x = 10 + 142 = 152, not 150.
        const QString label = QStringLiteral(R"(
    %1 {
        objectName: "%2"
        width: 300; height: 90
        leftPadding: 10; rightPadding: 6; topPadding: 4; bottomPadding: 2
        spacing: 7
        text: "Play it again"
        font.pixelSize: 15
        display: AbstractButton.%3
        alignment: Qt.%4
        icon: holder.icon
    }
)");
        // Carries its own quotes, as it stands for the whole value of icon.source.
        const QString source = withIcon
            ? QStringLiteral("\"qrc:/qt-project.org/imports/QtQuick/Controls/Basic/images/check.png\"")
            : QStringLiteral("\"\"");
        // Each piece is filled before they are joined, because the window's text and the label's
        // both number their markers from %1.
        QQuickWindow *window = harness.load((QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Zelvo.Style
Window {
    width: 700; height: 300
    // What the style's controls hand their label.
    AbstractButton { id: holder; visible: false; icon.source: %1; icon.width: 20; icon.height: 20 }
    Row {
)").arg(source) + label.arg(QStringLiteral("IconLabel"), QStringLiteral("stock"), display, alignment)
                                            + label.arg(QStringLiteral("PlainIconLabel"), QStringLiteral("plain"), display,
                                                        alignment)
                                            + QStringLiteral("    }\n}\n")).toUtf8());
        QVERIFY(window);
        QQuickItem *stock = harness.item(QStringLiteral("stock"));
        QQuickItem *plain = harness.item(QStringLiteral("plain"));
        QVERIFY(stock && plain);
        QVERIFY(waitFrameSwapped(window));
        // The implicit size is what a control around the label would size itself by, so it has to
        // agree as well as the places inside.
        QCOMPARE(plain->implicitWidth(), stock->implicitWidth());
        QCOMPARE(plain->implicitHeight(), stock->implicitHeight());
        for (const QString &part : {QStringLiteral("label"), QStringLiteral("image")}) {
            QQuickItem *theirs = findItem(stock, part);
            QQuickItem *ours = findItem(plain, part);
            // A part the stock label does not have in this mode may exist in the other one, as
            // long as it is hidden; there is no place to compare then.
            if (!theirs) {
                QVERIFY2(!ours || !ours->isVisible(), qPrintable(part));
                continue;
            }
            QVERIFY2(ours && ours->isVisible(), qPrintable(part));
            // Positions are relative to the parent item, so it does not matter that the Row sets
            // the two labels side by side.
            QCOMPARE(ours->position(), theirs->position());
            QCOMPARE(ours->size(), theirs->size());
        }
    }
};

ZELVO_TEST_MAIN(MarkupNamesTest)

#include "tst_markupnames.moc"
} // namespace tst_markupnames
