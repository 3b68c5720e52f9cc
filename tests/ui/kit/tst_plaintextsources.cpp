// Every text element in the interface's QML sets its format: a Text, a
// CheckLabel or a PlaceholderText left at the automatic format reads a name
// that looks like markup as rich text. The stock IconLabel cannot be told
// otherwise and is not used at all; Label takes plain text from the style.
#include "support/testenv.h"
#include "support/testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_plaintextsources {

using namespace zelvo::test;

namespace {

// The text with comments and the contents of string literals blanked
// (line breaks kept), so that braces and names in them do not count.
QString code(const QString &text)
{
    QString out = text;
    enum { plain, line, block, string } state = plain;
    QChar quote;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        const QChar next = i + 1 < out.size() ? out.at(i + 1) : QChar();
        switch (state) {
        case plain:
            if (c == QLatin1Char('/') && next == QLatin1Char('/'))
                state = line;
            else if (c == QLatin1Char('/') && next == QLatin1Char('*'))
                state = block;
            else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
                state = string;
                quote = c;
                continue;
            } else
                continue;
            out[i] = QLatin1Char(' ');
            break;
        case line:
            if (c == QLatin1Char('\n'))
                state = plain;
            else
                out[i] = QLatin1Char(' ');
            break;
        case block:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                out[i] = out[i + 1] = QLatin1Char(' ');
                ++i;
                state = plain;
            } else if (c != QLatin1Char('\n')) {
                out[i] = QLatin1Char(' ');
            }
            break;
        case string:
            if (c == QLatin1Char('\\')) {
                out[i] = QLatin1Char(' ');
                if (i + 1 < out.size() && next != QLatin1Char('\n'))
                    out[++i] = QLatin1Char(' ');
            } else if (c == quote) {
                state = plain;
            } else if (c != QLatin1Char('\n')) {
                out[i] = QLatin1Char(' ');
            }
            break;
        }
    }
    return out;
}

// The elements of the file that draw text in the automatic format, as
// "<file>:<line>: <type>".
QStringList automaticText(const QString &path, const QString &shown)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {shown + QStringLiteral(": cannot be read")};
    const QString text = code(QString::fromUtf8(file.readAll()));
    static const QRegularExpression element(
        QStringLiteral("(?<![\\w.])(Text|CheckLabel|PlaceholderText|IconLabel)\\s*\\{"));
    static const QRegularExpression format(QStringLiteral("(^|[\\s;{])textFormat\\s*:"));
    QStringList found;
    for (auto match = element.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const QString where = QStringLiteral("%1:%2: %3")
                                  .arg(shown)
                                  .arg(text.left(m.capturedStart()).count(QLatin1Char('\n')) + 1)
                                  .arg(m.captured(1));
        if (m.captured(1) == QLatin1String("IconLabel")) {
            found.append(where);
            continue;
        }
        // The element's own bindings: its block without the nested ones.
        QString own;
        int depth = 1;
        for (qsizetype i = m.capturedEnd(); i < text.size() && depth > 0; ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('{'))
                ++depth;
            else if (c == QLatin1Char('}'))
                --depth;
            else if (depth == 1)
                own.append(c);
        }
        if (!format.match(own).hasMatch())
            found.append(where);
    }
    return found;
}

} // namespace

class PlainTextSourcesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The scan itself: a set format is found at the element's own level
    // only, and comments and strings do not count.
    void scanner_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<int>("flagged");
        QTest::newRow("plain") << "Text { textFormat: Text.PlainText; text: name }" << 0;
        QTest::newRow("automatic") << "Item { Text {\n text: name\n} }" << 1;
        QTest::newRow("nested format only") << "Text { Item { Text { textFormat: Text.PlainText } } }" << 1;
        QTest::newRow("comment and string") << "// Text {\nLabel { text: \"Text { }\" }" << 0;
        QTest::newRow("check label") << "CheckLabel { text: control.text }" << 1;
        QTest::newRow("icon label") << "IconLabel { text: control.text; }" << 1;
        QTest::newRow("a property of that name") << "Item { property Text label; x: label.Text }" << 0;
    }

    void scanner()
    {
        QFETCH(QString, qml);
        QFETCH(int, flagged);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("Probe.qml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(qml.toUtf8());
        file.close();
        QCOMPARE(automaticText(file.fileName(), QStringLiteral("Probe.qml")).size(), flagged);
    }

    void everyTextElementIsPlain()
    {
        const QDir src(fixturesDir() + QStringLiteral("/../../src"));
        QVERIFY2(src.exists(QStringLiteral("ui/kit/style/Label.qml")), qPrintable(src.path()));
        QStringList found;
        int files = 0;
        QDirIterator qml(src.path(), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (qml.hasNext()) {
            const QString path = qml.next();
            ++files;
            found += automaticText(path, src.relativeFilePath(path));
        }
        QVERIFY(files > 100);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

ZELVO_TEST_APPLESS_MAIN(PlainTextSourcesTest)

#include "tst_plaintextsources.moc"
} // namespace tst_plaintextsources
