// Saves one JSON file again and again until it is killed: each round writes
// a different, large document, so that a kill lands inside a write. Prints
// "ready" once the first document is on disk. Arguments: file path, seed.
#include "data/jsonfile.h"

#include <QCborArray>
#include <QCoreApplication>
#include <QCoroTask>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    zelvo::JsonFile file(args.at(1), 0);
    const int seed = args.at(2).toInt();
    // Bounded: the test kills it long before the end.
    for (int round = 0; round < 20000; ++round) {
        const int n = seed * 100000 + round;
        QCborArray items;
        const int count = 2000 + (round % 5) * 500;
        for (int i = 0; i < count; ++i)
            items.append(QStringLiteral("item %1 of round %2").arg(i).arg(n));
        file.data().insert(QStringLiteral("n"), n);
        file.data().insert(QStringLiteral("count"), count);
        file.data().insert(QStringLiteral("items"), items);
        if (!QCoro::waitFor(file.flush()))
            return 1;
        if (round == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
    return 0;
}
