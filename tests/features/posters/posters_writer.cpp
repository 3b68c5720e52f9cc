// Saves the poster store again and again until it is killed: each round
// holds another set of marks, so that a kill lands inside a write. Prints
// "ready" once the first set is on disk. Arguments: file path, round.
#include "features/posters/mediaposters.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    zelvo::MediaPosters posters;
    posters.setPath(args.at(1));
    const qint64 round = args.at(2).toLongLong();
    // Bounded: the test kills it long before the end.
    for (qint64 i = 0; i < 20000; ++i) {
        const qint64 n = round * 100000 + i;
        posters.forgetConnection(QStringLiteral("w"));
        const int count = 500 + int(n % 5) * 100;
        for (int j = 0; j < count; ++j)
            posters.setMark(QStringLiteral("w"), QStringLiteral("/%1/%2").arg(n).arg(j), zelvo::PosterKind::movie);
        if (!QCoro::waitFor(posters.flush()))
            return 1;
        if (i == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
    return 0;
}
