// The interface's icons: every name of the icon set has its glyph in the
// font the application loads, the icon views draw them in a window, and no
// symbol written into the views' QML is missing from the installed fonts
// (it would draw as an empty box).
#include "support/testmain.h"
#include "support/testenv.h"
#include "ui/kit/theme/kiticons.h"
#include "ui/viewtestkit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRawFont>
#include <QRegularExpression>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_icons {

using namespace zelvo;

namespace {

QString sourceDir()
{
    return QDir(test::fixturesDir() + QStringLiteral("/../../src")).absolutePath();
}

// The code points written into a QML text, as characters or as \u escapes
// (\uXXXX, a surrogate pair counted as one, or \u{X…}), outside comment
// lines.
QList<char32_t> nonAsciiIn(const QString &qml)
{
    static const QRegularExpression escape(QStringLiteral(R"(\\u(?:([0-9A-Fa-f]{4})|\{([0-9A-Fa-f]{1,6})\}))"));
    QList<char32_t> out;
    const QStringList lines = qml.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.trimmed().startsWith(QLatin1String("//")))
            continue;
        QString text = line;
        QString decoded;
        qsizetype from = 0;
        for (auto it = escape.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            decoded += text.mid(from, match.capturedStart() - from);
            if (match.hasCaptured(1)) {
                decoded += QChar(char16_t(match.captured(1).toUShort(nullptr, 16)));
            } else {
                const char32_t code = match.captured(2).toUInt(nullptr, 16);
                decoded += QString::fromUcs4(&code, 1);
            }
            from = match.capturedEnd();
        }
        decoded += text.mid(from);
        for (const char32_t code : decoded.toUcs4()) {
            if (code > 0x7F)
                out.append(code);
        }
    }
    return out;
}

} // namespace

class IconsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = test::missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    // The font is the application's own (from its resources), and it has
    // every icon of the set.
    void everyIconIsInTheLoadedFont()
    {
        const QString family = Icons::fontFamily();
        QCOMPARE(family, QStringLiteral("Material Icons"));
        QFont font(family);
        font.setPixelSize(24);
        const QRawFont raw = QRawFont::fromFont(font);
        QVERIFY(raw.isValid());
        QCOMPARE(raw.familyName(), family);
        const QStringList names = Icons::names();
        QVERIFY(names.size() > 50);
        QStringList missing;
        for (const QString &name : names) {
            const char32_t code = Icons::codePoint(name);
            if (code == 0 || !raw.supportsCharacter(code))
                missing.append(name);
        }
        QCOMPARE(missing, QStringList());
        QCOMPARE(Icons::codePoint(QStringLiteral("no_such_icon")), char32_t(0));
    }

    // Each icon view draws each name with a glyph some font has, and an
    // unknown name draws nothing and says so.
    void iconViewsDrawEveryName()
    {
        QString views;
        for (const QString &name : Icons::names()) {
            views += QStringLiteral("KitIcon { name: \"%1\" }\n"
                                    "PlayerIcon { name: \"%1\" }\n"
                                    "ShellIcon { name: \"%1\" }\n"
                                    "AccountGlyph { name: \"%1\" }\n")
                         .arg(name);
        }
        test::QmlHarness harness;
        QQuickWindow *window = harness.load(QStringLiteral(R"(
            import QtQuick
            import Zelvo.Kit
            import Zelvo.Shell
            import Zelvo.Player
            import Zelvo.Accounts
            Window {
                width: 800; height: 600
                Flow { anchors.fill: parent
            %1
                }
            })").arg(views).toUtf8());
        QVERIFY(window);
        QCOMPARE(test::undrawnCharacters(window->contentItem()), QStringList());
        qsizetype drawn = 0;
        QList<QQuickItem *> items{window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            if (item->inherits("QQuickText") && item->property("text").toString().size() == 1)
                ++drawn;
            items.append(item->childItems());
        }
        QCOMPARE(drawn, 4 * Icons::names().size());

        Icons icons;
        QTest::ignoreMessage(QtWarningMsg, "No icon is named \"no_such_icon\"");
        QCOMPARE(icons.glyph(QStringLiteral("no_such_icon")), QString());
        QCOMPARE(icons.glyph(QString()), QString());
    }

    // Symbols written into the views' texts are in a font the system has.
    void symbolsInTheViewsDraw()
    {
        const QDir src(sourceDir());
        QVERIFY2(src.exists(QStringLiteral("ui/kit/KitIcon.qml")), qPrintable(src.path()));
        const QFontMetrics metrics(QGuiApplication::font());
        QStringList missing;
        int files = 0;
        QDirIterator it(src.path(), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++files;
            for (const char32_t code : nonAsciiIn(QString::fromUtf8(file.readAll()))) {
                if (!QChar::isSpace(code) && !metrics.inFontUcs4(code))
                    missing.append(QStringLiteral("U+%1 in %2")
                                       .arg(uint(code), 4, 16, QLatin1Char('0'))
                                       .arg(src.relativeFilePath(file.fileName())));
            }
        }
        QVERIFY(files > 100);
        missing.removeDuplicates();
        QCOMPARE(missing, QStringList());
    }
};

ZELVO_TEST_MAIN(IconsTest)

#include "tst_icons.moc"
} // namespace tst_icons
