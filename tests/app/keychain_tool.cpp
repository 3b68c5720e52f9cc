// The program's saved accounts in the secret service of the session bus its
// environment names, through the program's own account store, for tests that
// start the built program on a bus of their own. Prints one line and ends:
//   keychain_tool save ID...   saves an account of each id (a closed port on 127.0.0.1)
//   keychain_tool list         prints the saved accounts' ids, "ids: a,b"
// Anything else, or a failure, prints "error: <why>" and ends with status 1.
#include "data/profile.h"
#include "data/profilestore.h"
#include "data/profilestoreerror.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QStringList>
#include <cstdio>

namespace {

QCoro::Task<QString> run(QStringList args)
{
    zelvo::ProfileStore store;
    const bool read = co_await store.load();
    if (!read)
        co_return QStringLiteral("error: the saved accounts could not be read");
    if (args.value(0) == QLatin1String("list")) {
        QStringList ids;
        for (const zelvo::Profile &profile : store.profiles())
            ids.append(profile.id());
        co_return QStringLiteral("ids: ") + ids.join(QLatin1Char(','));
    }
    if (args.value(0) == QLatin1String("save") && args.size() > 1) {
        QList<zelvo::Profile> accounts;
        for (const QString &id : args.mid(1))
            accounts.append(zelvo::Profile(id, id, QStringLiteral("http://127.0.0.1:9"), QStringLiteral("demo"),
                                           QStringLiteral("demo-pass")));
        try {
            co_await store.upsertAll(accounts);
        } catch (const zelvo::ProfileStoreError &error) {
            co_return QStringLiteral("error: ") + error.detail();
        }
        co_return QStringLiteral("saved");
    }
    co_return QStringLiteral("error: unknown command");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString line = QCoro::waitFor(run(app.arguments().mid(1)));
    std::printf("%s\n", qPrintable(line));
    return line.startsWith(QLatin1String("error: ")) ? 1 : 0;
}
