// One server autodetection with the real network, for the namespace test:
// run inside the lab's client, it prints "ok <scheme> <port> <folder>" or
// "failure <name>". The outside-address look-up answers nothing (the real
// one needs the internet).
//
// usage: autodetect_run webdav <typed host or address> <port> [user]
//        (password in ZELVO_MEDIA_PASSWORD, a CA to trust in ZELVO_TEST_CA)
#include "features/mediasources/autodetect/serverautodetect.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <cstdio>

namespace {

using namespace zelvo;

QCoro::Task<int> run(QStringList args)
{
    MediaConnection typed;
    typed.type = MediaSourceType::webdav;
    typed.host = args.value(2);
    typed.port = args.value(3).toInt();
    if (!args.value(4).isEmpty())
        typed.username = args.value(4);
    ServerAutodetect::Settings settings;
    settings.outside = [](QString) -> QCoro::Task<std::optional<RemoteOffer>> { co_return std::nullopt; };
    settings.timeout = std::chrono::milliseconds(3000);
    ServerAutodetect detect(settings);
    ServerAutodetect::Password password;
    if (qEnvironmentVariableIsSet("ZELVO_MEDIA_PASSWORD"))
        password = qEnvironmentVariable("ZELVO_MEDIA_PASSWORD");
    const AutodetectResult result = co_await detect.run(typed, password);
    if (result.connection) {
        std::printf("ok %s %d %s\n", result.connection->secure ? "https" : "http", result.connection->port,
                    qPrintable(result.connection->basePath.value_or(QString())));
    } else {
        std::printf("failure %s\n", qPrintable(printedName(result.failure.value_or(AutodetectFailure::unreachable))));
    }
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString ca = qEnvironmentVariable("ZELVO_TEST_CA");
    if (!ca.isEmpty()) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QSslCertificate::fromPath(ca));
        QSslConfiguration::setDefaultConfiguration(config);
    }
    int code = 1;
    QTimer::singleShot(0, [&] {
        [](QStringList args, int *code) -> QCoro::Task<void> {
            *code = co_await run(std::move(args));
            QCoreApplication::quit();
        }(app.arguments(), &code);
    });
    app.exec();
    std::fflush(stdout);
    return code;
}
