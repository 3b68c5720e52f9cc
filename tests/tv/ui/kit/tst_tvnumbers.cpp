// Channel numbers on television lists: the provider's numbers, or the
// catalogue position once the catalogue merges channels, and number entry
// finding a channel by the same rule.
#include "support/testmain.h"
#include "tv/ui/kit/tvchannelnumbers.h"

#include <QTest>

namespace tst_tvnumbers {

using namespace zelvo;

ChannelPtr channel(const QString &id, qint64 number, int variants = 1)
{
    auto made = std::make_shared<Channel>();
    made->id = id;
    made->key = QStringLiteral("live:") + id;
    made->name = id;
    made->number = number;
    for (int i = 0; i < variants; ++i) {
        LiveVariant variant;
        variant.streamId = i + 1;
        made->variants.append(variant);
    }
    return made;
}

CatalogPtr catalogOf(const QList<ChannelPtr> &channels)
{
    auto made = std::make_shared<Catalog>();
    made->channels = channels;
    return made;
}

class TvNumbersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without merged channels a channel keeps its provider's number, or
    // shows its place in the list; an empty catalogue changes nothing and
    // is not remembered.
    void providerNumbers()
    {
        const QList<ChannelPtr> shown{channel(QStringLiteral("a"), 0), channel(QStringLiteral("b"), 5),
                                      channel(QStringLiteral("c"), 7)};
        const qsizetype memoBefore = tvMergedNumbersMemoSize();
        for (const CatalogPtr &numbering : {catalogOf(shown), Catalog::empty()}) {
            QList<qint64> numbers;
            for (qsizetype i = 0; i < shown.size(); ++i)
                numbers.append(tvChannelNumber(*shown[i], i, numbering));
            QCOMPARE(numbers, (QList<qint64>{1, 5, 7}));
            QCOMPARE(tvIndexOfChannelNumber(asItems(shown), 7, numbering), 2);
            QCOMPARE(tvIndexOfChannelNumber(asItems(shown), 2, numbering), -1);
        }
        QCOMPARE(tvMergedNumbersMemoSize(), memoBefore + 1);
        QVERIFY(tvMergedNumbers(Catalog::empty()).isEmpty());
    }

    // One channel with two variants: every channel shows its catalogue
    // position, wherever it is shown, and number entry finds it there;
    // items that are not channels keep their index.
    void mergedCatalogueNumbersByPosition()
    {
        const ChannelPtr a = channel(QStringLiteral("a"), 40), b = channel(QStringLiteral("b"), 50, 2),
                         c = channel(QStringLiteral("c"), 0), again = channel(QStringLiteral("a"), 40);
        const CatalogPtr numbering = catalogOf({a, b, c, again});
        QCOMPARE(tvChannelNumber(*c, 0, numbering), 3);
        QCOMPARE(tvChannelNumber(*b, 0, numbering), 2);
        // The id that occurs twice keeps its last position.
        QCOMPARE(tvChannelNumber(*a, 0, numbering), 4);

        auto movie = std::make_shared<Movie>();
        movie->section = Section::movies;
        movie->key = QStringLiteral("movie:1");
        const ItemList shown{movie, c, b};
        QCOMPARE(tvIndexOfChannelNumber(shown, 2, numbering), 2);
        QCOMPARE(tvIndexOfChannelNumber(shown, 3, numbering), 1);
        QCOMPARE(tvIndexOfChannelNumber(shown, 50, numbering), -1);
    }

    // A rebuilt catalogue is numbered afresh, and a gone one is forgotten.
    void newCatalogueNewMemo()
    {
        const ChannelPtr a = channel(QStringLiteral("a"), 9), b = channel(QStringLiteral("b"), 8, 2);
        CatalogPtr merged = catalogOf({a, b});
        QCOMPARE(tvChannelNumber(*a, 5, merged), 1);
        const qsizetype held = tvMergedNumbersMemoSize();
        const CatalogPtr plain = catalogOf({a, channel(QStringLiteral("b"), 8)});
        QCOMPARE(tvChannelNumber(*a, 5, plain), 9);
        QCOMPARE(tvChannelNumber(*b, 5, plain), 8);
        QCOMPARE(tvMergedNumbersMemoSize(), held + 1);
        QCOMPARE(tvChannelNumber(*a, 5, merged), 1);

        merged.reset();
        const CatalogPtr rebuilt = catalogOf({b, a});
        QCOMPARE(tvChannelNumber(*a, 0, rebuilt), 2);
        // The gone catalogue's entry made room for the new one.
        QCOMPARE(tvMergedNumbersMemoSize(), held + 1);
    }
};

ZELVO_TEST_APPLESS_MAIN(TvNumbersTest)

#include "tst_tvnumbers.moc"
} // namespace tst_tvnumbers
