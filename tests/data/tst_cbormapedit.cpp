// Batched edits of a large map leave exactly the map the same edits made one
// by one on a QCborMap leave: the same keys in the same order with the same
// values, and the same answers to lookups along the way. Both ways of making
// the result are reached: few new keys into a small map, and many.
#include "data/cbormapedit.h"
#include "support/testmain.h"

#include <QRegularExpression>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_cbormapedit {

using namespace zelvo;

namespace {

QStringList keysOf(const QCborMap &map)
{
    QStringList keys;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        keys.append(it.key().toString());
    return keys;
}

// The keys of a start map holding their indexes, then `numbered` keys "n0"
// ... holding theirs; a script of
// "+key=n" (insert), "-key" (remove) and "?key" (look up) steps; "*N" adds
// N numbered keys, "/N" removes every Nth of them, "#N" inserts N new
// numbered keys again.
void run(const QStringList &start, int numbered, const QStringList &script)
{
    QCborMap reference;
    for (qsizetype i = 0; i < start.size(); ++i)
        reference.insert(start.at(i), i);
    for (int i = 0; i < numbered; ++i)
        reference.insert(QStringLiteral("n%1").arg(i), i);
    CborMapEdit edit(reference);
    int bulk = numbered;
    auto insert = [&](const QString &key, const QCborValue &value) {
        reference.insert(key, value);
        edit.insert(key, value);
    };
    auto remove = [&](const QString &key) { QCOMPARE(edit.remove(key), reference.contains(key)); reference.remove(key); };
    for (const QString &step : script) {
        const QString arg = step.mid(1);
        switch (step.at(0).unicode()) {
        case '+': {
            const QStringList parts = arg.split(QLatin1Char('='));
            insert(parts.at(0), parts.at(1).toInt());
            break;
        }
        case '-':
            remove(arg);
            break;
        case '?':
            QCOMPARE(edit.contains(arg), reference.contains(arg));
            QCOMPARE(edit.value(arg), reference.value(arg));
            break;
        case '*':
            for (int i = 0; i < arg.toInt(); ++i)
                insert(QStringLiteral("n%1").arg(bulk + i), QCborMap {{QStringLiteral("t"), i}});
            bulk += arg.toInt();
            break;
        case '/':
            for (int i = 0; i < bulk; i += arg.toInt())
                remove(QStringLiteral("n%1").arg(i));
            break;
        case '#':
            for (int i = 0; i < arg.toInt(); ++i)
                insert(QStringLiteral("n%1").arg(bulk + i), QStringLiteral("again"));
            bulk += arg.toInt();
            break;
        }
    }
    const bool changed = edit.changed();
    const QCborMap result = edit.take();
    QCOMPARE(keysOf(result), keysOf(reference));
    QCOMPARE(result, reference);
    QCOMPARE(changed, script.join(QString()).contains(QRegularExpression(QStringLiteral("[-+*#]"))));
}

} // namespace

class CborMapEditTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameAsOneByOne_data()
    {
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<int>("numbered");
        QTest::addColumn<QStringList>("script");
        const QStringList abc {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        QTest::newRow("replaced keys keep their places") << abc << 0 << QStringList {"+c=7", "+a=8", "?c", "?a", "?z"};
        QTest::newRow("new keys go to the end in order") << abc << 0 << QStringList {"+y=1", "+x=2", "+y=3", "?y"};
        QTest::newRow("removed from the front, middle and end")
            << abc << 0 << QStringList {"-a", "-c", "-d", "?c", "-z", "?b"};
        QTest::newRow("removed and inserted again goes last")
            << abc << 0 << QStringList {"-b", "+b=5", "+e=1", "-e", "+e=2"};
        QTest::newRow("only looked up") << abc << 0 << QStringList {"?a", "?q"};
        QTest::newRow("an empty start") << QStringList {} << 0 << QStringList {"+a=1", "-a", "+b=2"};
        QTest::newRow("many new keys") << abc << 0 << QStringList {"*3000", "+b=9", "-a", "?n17"};
        QTest::newRow("many new keys, then every third removed") << abc << 0 << QStringList {"*2500", "/3", "?n3", "?n4"};
        QTest::newRow("a large start, its head removed") << abc << 3000 << QStringList {"-a", "-b", "-n0", "-n1", "?n2"};
        QTest::newRow("a large start with many removed and added")
            << abc << 2000 << QStringList {"/2", "#1500", "-n1", "+c=4", "?n0", "?n3499"};
    }
    void sameAsOneByOne()
    {
        QFETCH(QStringList, start);
        QFETCH(int, numbered);
        QFETCH(QStringList, script);
        run(start, numbered, script);
    }
};

ZELVO_TEST_GUILESS_MAIN(CborMapEditTest)

#include "tst_cbormapedit.moc"
} // namespace tst_cbormapedit
