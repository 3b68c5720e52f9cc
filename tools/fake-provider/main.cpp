// zelvo-fake-provider: the loopback IPTV provider of the tests, run by hand
// so that the app can be pointed at it (serves until killed).
#include "support/fakemedia.h"
#include "support/fakeprovider.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

// Returns 2 for a bad --port or --data value and 1 when the port cannot be bound; otherwise the
// result is that of the event loop. Both option checks come before the provider is built and the
// media are fetched, so a wrong command line ends early.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelvo-fake-provider"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves an Xtream-style API, an M3U playlist, an XMLTV guide and test streams "
        "on 127.0.0.1 from a fixture folder (see tests/fixtures/provider)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Fixture folder."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption userOption(QStringLiteral("user"),
                                        QStringLiteral("User name (default: the folder's player_api.json)."),
                                        QStringLiteral("U"));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
                                            QStringLiteral("Password (default: the folder's player_api.json)."),
                                            QStringLiteral("P"));
    const QCommandLineOption mediaOption(QStringLiteral("media"),
                                         QStringLiteral("Folder for the generated test media."),
                                         QStringLiteral("DIR"), zelvo::test::FakeMedia::defaultDir());
    parser.addOptions({portOption, dataOption, userOption, passwordOption, mediaOption});
    // process() ends the program itself on --help or an unknown option, so the code below sees
    // only a command line that parsed.
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    bool portOk = false;
    // The range test is needed because the port is narrowed to quint16 for listen(): 65536 would
    // wrap to 0 and pick any free port.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "zelvo-fake-provider: --port wants a number from 0 to 65535\n";
        return 2;
    }
    const QString dataDir = parser.value(dataOption);
    // The empty test is not redundant: QDir takes an empty path as the current folder, which
    // exists.
    if (dataDir.isEmpty() || !QDir(dataDir).exists()) {
        err << "zelvo-fake-provider: --data wants an existing folder\n";
        return 2;
    }

    zelvo::test::FakeProvider provider(dataDir);
    // Either option may come alone; the other half keeps what the provider already holds. With
    // only --user bob, the pair is bob and provider.password().
    if (parser.isSet(userOption) || parser.isSet(passwordOption))
        provider.setCredentials(parser.isSet(userOption) ? parser.value(userOption) : provider.username(),
                                parser.isSet(passwordOption) ? parser.value(passwordOption)
                                                             : provider.password());
    // Failing to get media is not fatal: the reason is printed and the provider still starts.
    const zelvo::test::FakeMedia media = zelvo::test::FakeMedia::ensure(parser.value(mediaOption));
    if (!media.isValid())
        err << "zelvo-fake-provider: streams are off: " << media.error << '\n';
    provider.setMedia(media);
    if (!provider.listen(quint16(port))) {
        err << "zelvo-fake-provider: cannot listen on 127.0.0.1:" << port << ": "
            << provider.server().errorString() << '\n';
        return 1;
    }
    // The base URL is alone on stdout so that a script can read it as one line; the description
    // for people goes to stderr.
    out << provider.baseUrl() << '\n';
    err << "serving " << provider.dataDir() << " for user " << provider.username()
        << "; playlist " << provider.baseUrl() << "/playlist.m3u, guide " << provider.baseUrl()
        << "/guide.xml\n";
    // exec() blocks until the program ends, and buffered text would stay unseen until then.
    out.flush();
    err.flush();
    return app.exec();
}
