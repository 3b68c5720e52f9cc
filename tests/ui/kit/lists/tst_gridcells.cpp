// A list laid out as a table of cards: which entry each cell shows, the
// empty cells after the last one, and how changes of the list reach the
// cells that show them.
#include "support/testmain.h"
#include "ui/kit/lists/gridcells.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_gridcells {

using namespace zelvo;

class GridCellsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cellsFollowTheList()
    {
        QStringListModel list({"a", "b", "c", "d", "e", "f", "g"});
        GridCells cells;
        QAbstractItemModelTester tester(&cells, QAbstractItemModelTester::FailureReportingMode::QtTest);
        cells.setSource(&list);
        cells.setColumns(3);
        QCOMPARE(cells.rowCount(), 3);
        QCOMPARE(cells.columnCount(), 3);
        QCOMPARE(cells.data(cells.index(1, 2), Qt::DisplayRole).toString(), QStringLiteral("f"));
        QCOMPARE(cells.data(cells.index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("g"));
        QCOMPARE(cells.sourceRow(2, 1), -1);
        // Past the end: an empty value of the role's type, which a typed
        // delegate property takes.
        const QVariant blank = cells.data(cells.index(2, 1), Qt::DisplayRole);
        QCOMPARE(blank.metaType(), QMetaType::fromType<QString>());
        QVERIFY(blank.toString().isEmpty());
        QCOMPARE(cells.roleNames(), list.roleNames());

        // One entry changed: its cell; entries over several rows: those rows whole.
        QSignalSpy changed(&cells, &QAbstractItemModel::dataChanged);
        list.setData(list.index(4), QStringLiteral("E"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), cells.index(1, 1));
        QCOMPARE(changed[0][1].toModelIndex(), cells.index(1, 1));
        QCOMPARE(cells.data(cells.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("E"));
        emit list.dataChanged(list.index(2), list.index(3));
        QCOMPARE(changed[1][0].toModelIndex(), cells.index(0, 0));
        QCOMPARE(changed[1][1].toModelIndex(), cells.index(1, 2));

        // A new listing, a new width: the table is laid out again.
        QSignalSpy reset(&cells, &QAbstractItemModel::modelReset);
        QSignalSpy reshaped(&cells, &GridCells::reshaped);
        list.setStringList({"x", "y"});
        QCOMPARE(cells.rowCount(), 1);
        list.insertRows(2, 2);
        QCOMPARE(cells.rowCount(), 2);
        cells.setColumns(0);
        QCOMPARE(cells.columnCount(), 1);
        QCOMPARE(cells.rowCount(), 4);
        QCOMPARE(reset.size(), 3);
        QCOMPARE(reshaped.size(), 3);
        cells.setSource(nullptr);
        QCOMPARE(cells.rowCount(), 0);
    }
};

ZELVO_TEST_MAIN(GridCellsTest)

#include "tst_gridcells.moc"
} // namespace tst_gridcells
