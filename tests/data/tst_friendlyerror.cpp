// Sentences for failures: constructed errors for each rule, and real
// network failures made against servers on 127.0.0.1.
#include "core/errors.h"
#include "data/friendlyerror.h"
#include "l10n/applocalizations.h"
#include "support/testmain.h"

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <stdexcept>

// Its own namespace: the files of a test folder compile together.
namespace tst_friendlyerror {

using namespace zelvo;

namespace {

// One message in both languages. The pointers refer to string literals in UTF-8, so nothing is
// owned, and the row helpers convert them with QString::fromUtf8.
struct Sentence {
    const char *en;
    const char *tr;
};

// This and the sentences below are compared word for word, and are shared by the constructed
// errors and the real network failures.
const Sentence kNoConnection{
    "Couldn't connect to the server. Check your internet connection and the URL.",
    "Sunucuya bağlanılamadı. İnternet bağlantınızı ve URL'yi kontrol edin."};
const Sentence kTimeout{"The server didn't respond in time.", "Sunucu zamanında yanıt vermedi."};
const Sentence kSecure{
    "Couldn't make a secure connection. Check the address, or try http:// instead of https://.",
    "Güvenli bağlantı kurulamadı. Adresi kontrol edin ya da https:// yerine http:// deneyin."};
const Sentence kInvalidAddress{"The server address looks wrong. Check it and try again.",
                               "Sunucu adresi hatalı görünüyor. Kontrol edip yeniden deneyin."};
const Sentence kInterrupted{"The connection was interrupted. Please try again.",
                            "Bağlantı kesildi. Lütfen yeniden deneyin."};
// In the table of constructed errors this sentence goes together with an expected value of false:
// the failure isn't one a network is known to cause.
const Sentence kUnexpected{"Something went wrong. Please try again.",
                           "Bir şeyler ters gitti. Lütfen yeniden deneyin."};

// The exception is copied under its static type E, so pass the concrete type: through a reference
// to a base class the derived part would be cut off.
template <typename E>
std::exception_ptr errorOf(const E &error)
{
    return std::make_exception_ptr(error);
}

// An error carried on twice inside std::nested_exception.
template <typename E>
std::exception_ptr nestedTwice(const E &inner)
{
    try {
        try {
            try {
                throw inner;
            } catch (...) {
                // std::throw_with_nested stores the exception being handled, so it has to be
                // called inside a catch block. The finished chain is "refresh", then "loading the
                // account", then the inner error.
                std::throw_with_nested(std::runtime_error("loading the account"));
            }
        } catch (...) {
            std::throw_with_nested(std::runtime_error("refresh"));
        }
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// QCoro keeps a task's exception beside its value, so the value cannot be
// an exception_ptr itself.
struct Failure {
    // Null when the request succeeded.
    std::exception_ptr error;
};

// A request as the HTTP code makes it: a failed reply becomes a
// NetworkError. The failure is handed back, never thrown out of the task,
// since QCoro::waitFor would not return then.
QCoro::Task<Failure> fetchFailure(QNetworkAccessManager *nam, QUrl url, int transferTimeoutMs)
{
    // The URL is taken by value so that the coroutine has its own copy across the wait. The access
    // manager is only pointed to and must outlive the task.
    try {
        QNetworkRequest request(url);
        // When no data moves for this long, Qt aborts the request and reports it as cancelled, the
        // same code as a cancel by the caller.
        request.setTransferTimeout(transferTimeoutMs);
        // The reply is deleted when the coroutine's scope ends, so the NetworkError has to be
        // built from it before that.
        std::unique_ptr<QNetworkReply> reply(nam->get(request));
        // Waiting ends when the reply has finished, whether it failed or not; the error is looked
        // at separately below.
        co_await reply.get();
        if (reply->error() != QNetworkReply::NoError)
            throw NetworkError::fromReply(*reply);
        co_return Failure{};
    } catch (...) {
        // std::current_exception is only set inside the handler. The pointer it returns keeps the
        // exception alive after the coroutine has ended.
        co_return Failure{std::current_exception()};
    }
}

} // namespace

// Two routes lead to the same sentences: errors built by hand for each rule, and failures that a
// real request brings back through fetchFailure.
class TestFriendlyError : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void friendlyError_data();
    void friendlyError();
    void friendlyHttpStatus_data();
    void friendlyHttpStatus();
    void realNetworkFailures_data();
    void realNetworkFailures();

private:
    L10nPtr _en;
    L10nPtr _tr;
};

void TestFriendlyError::initTestCase()
{
    _en = lookupAppLocalizations(QLocale(QLocale::English));
    _tr = lookupAppLocalizations(QLocale(QLocale::Turkish));
    // Makes sure that two different languages were loaded, since every later comparison relies on
    // both pointers.
    QVERIFY(!_tr->localeName().isEmpty() && _tr->isTurkish() && !_en->isTurkish());
}

// The last column is the answer wanted from isExpectedNetworkError, so each row fixes the sentence
// and that classification together.
void TestFriendlyError::friendlyError_data()
{
    using E = QNetworkReply::NetworkError;
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");
    QTest::addColumn<bool>("expected");

    const auto row = [](const char *name, std::exception_ptr error, const Sentence &s, bool expected) {
        QTest::newRow(name) << error << QString::fromUtf8(s.en) << QString::fromUtf8(s.tr) << expected;
    };
    // The error's own sentence is shown as it is, without translation, so both languages expect
    // the same text.
    const Sentence ownSentence{"Bad answer from http://h/get.php", "Bad answer from http://h/get.php"};
    // The user name, the password and the query are gone from the shown address; scheme, host and
    // path stay.
    row("source sentence, redacted",
        errorOf(XtreamException("Bad answer from http://u:p@h/get.php?password=s3cret")), ownSentence, true);
    // The typed error two levels down decides the sentence, not the texts of the errors wrapped
    // around it.
    row("source sentence nested twice",
        nestedTwice(XtreamException("Bad answer from http://h/get.php")), ownSentence, true);
    // A status without a sentence of its own gets the general one with its number.
    row("status 418", errorOf(HttpStatusException(418)),
        {"Server error: HTTP 418", "Sunucu hatası: HTTP 418"}, true);
    row("status nested twice", nestedTwice(HttpStatusException(503)),
        {"The server is having problems (503). Try again later.",
         "Sunucuda bir sorun var (503). Daha sonra yeniden deneyin."},
        true);
    row("format error", errorOf(FormatError("Invalid port at 10")), kInvalidAddress, true);
    // For an argument error the text matters: this one speaks of the host and counts as a wrong
    // address, while "bad value" in the next row counts as unexpected.
    row("argument error naming the host", errorOf(std::invalid_argument("No Host in the address")),
        kInvalidAddress, true);
    row("argument error otherwise", errorOf(std::invalid_argument("bad value")), kUnexpected, false);
    // For a NetworkError the word "reset" doesn't lead to the interrupted sentence; the
    // runtime_error that says RESET below does get it.
    row("socket error saying reset",
        errorOf(NetworkError(E::UnknownNetworkError, "Connection reset by peer")), kNoConnection, true);
    // The code is the same as in the row above, so here it is the text "timed out" that makes the
    // difference.
    row("socket error saying timed out",
        errorOf(NetworkError(E::UnknownNetworkError, "Socket operation timed out")), kTimeout, true);
    // The word is found whatever its case.
    row("other error saying reset", errorOf(std::runtime_error("Connection RESET while reading")),
        kInterrupted, true);
    row("other error saying handshake", errorOf(std::runtime_error("TLS handshake failure")), kSecure,
        true);
    row("other error saying timed out", errorOf(std::runtime_error("read timed out")), kTimeout, true);
    // This row and the next share code and text; only the third argument, true in the next, tells
    // a time-out from a plain cancel.
    row("cancelled request", errorOf(NetworkError(E::OperationCanceledError, "Operation canceled")),
        kNoConnection, true);
    row("transfer time-out", errorOf(NetworkError(E::OperationCanceledError, "Operation canceled", true)),
        kTimeout, true);
    row("redirect loop", errorOf(NetworkError(E::TooManyRedirectsError, "Too many redirects")),
        kInterrupted, true);
    row("HTTP error of the client", errorOf(NetworkError(E::ContentNotFoundError, "Not Found")),
        kInterrupted, true);
    row("unknown scheme", errorOf(NetworkError(E::ProtocolUnknownError, "Protocol \"ftp\" is unknown")),
        kInvalidAddress, true);
    row("programming error", errorOf(std::logic_error("index 7 of 3")), kUnexpected, false);
    // A thrown int has no what() and isn't caught as std::exception, so it has to end in the
    // general sentence.
    row("not a std::exception", std::make_exception_ptr(42), kUnexpected, false);
}

void TestFriendlyError::friendlyError()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QFETCH(bool, expected);
    QCOMPARE(zelvo::friendlyError(error, *_en), english);
    QCOMPARE(zelvo::friendlyError(error, *_tr), turkish);
    QCOMPARE(isExpectedNetworkError(error), expected);
}

void TestFriendlyError::friendlyHttpStatus_data()
{
    // QFETCH needs the exact type of the column, so the rows wrap each status in qint64.
    QTest::addColumn<qint64>("status");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");

    QTest::newRow("401") << qint64(401) << "Wrong username or password (401)."
                         << "Kullanıcı adı veya şifre hatalı (401).";
    QTest::newRow("403") << qint64(403) << "Wrong username or password (403)."
                         << "Kullanıcı adı veya şifre hatalı (403).";
    QTest::newRow("404") << qint64(404) << "Nothing was found at this address (404). Check the URL."
                         << "Bu adreste bir şey bulunamadı (404). Adresi kontrol edin.";
    QTest::newRow("429") << qint64(429) << "The server is busy right now (429). Try again in a moment."
                         << "Sunucu şu anda yoğun (429). Birazdan yeniden deneyin.";
    // 500 and 599 are the two ends of the range for server trouble; 600 already falls back to the
    // general sentence.
    QTest::newRow("500") << qint64(500) << "The server is having problems (500). Try again later."
                         << "Sunucuda bir sorun var (500). Daha sonra yeniden deneyin.";
    QTest::newRow("599") << qint64(599) << "The server is having problems (599). Try again later."
                         << "Sunucuda bir sorun var (599). Daha sonra yeniden deneyin.";
    QTest::newRow("600") << qint64(600) << "Server error: HTTP 600" << "Sunucu hatası: HTTP 600";
    // A status that means success gets the general sentence as well, as no special case covers it.
    QTest::newRow("204") << qint64(204) << "Server error: HTTP 204" << "Sunucu hatası: HTTP 204";
}

void TestFriendlyError::friendlyHttpStatus()
{
    QFETCH(qint64, status);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QCOMPARE(zelvo::friendlyHttpStatus(status, *_en), english);
    QCOMPARE(zelvo::friendlyHttpStatus(status, *_tr), turkish);
}

void TestFriendlyError::realNetworkFailures_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");

    const auto row = [](const char *name, const char *server, const char *scheme, const Sentence &s) {
        QTest::newRow(name) << server << scheme << QString::fromUtf8(s.en) << QString::fromUtf8(s.tr);
    };
    // The server column picks how the local listener behaves in realNetworkFailures; a new name
    // needs a branch there.
    row("refused port", "closed", "http", kNoConnection);
    row("server that stalls", "stall", "http", kTimeout);
    // The client opens with a TLS handshake and gets plain HTTP text back, so the handshake fails.
    row("TLS against plain HTTP", "plain", "https", kSecure);
    row("closed before the answer", "cut", "http", kInterrupted);
}

void TestFriendlyError::realNetworkFailures()
{
    QFETCH(QString, server);
    QFETCH(QString, scheme);
    QFETCH(QString, english);
    QFETCH(QString, turkish);

    QTcpServer listener;
    // Without a port argument the system picks a free one, so parallel runs don't collide.
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    // The port is read before the listener may be closed, since a closed server reports port 0.
    const quint16 port = listener.serverPort();
    connect(&listener, &QTcpServer::newConnection, &listener, [&] {
        // One signal can stand for several waiting connections, so the loop takes them until none
        // is left.
        while (QTcpSocket *socket = listener.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [socket, server] {
                socket->readAll();
                if (server == QLatin1String("plain")) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                } else if (server == QLatin1String("cut")) {
                    // The header promises 100 bytes, but only the four of "part" follow before the
                    // connection closes.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
                    // Closes only after the written bytes have been sent, so the client does see
                    // the start of an answer.
                    socket->disconnectFromHost();
                }
                // "stall" accepts and never answers.
            });
        }
    });
    // Closing the listener leaves a port on which nobody listens, so connecting to it is refused.
    if (server == QLatin1String("closed"))
        listener.close();

    QNetworkAccessManager nam;
    // The stalling server is given up after 300 ms to keep the test short. The other cases get 10
    // seconds, so that a time-out doesn't hide the failure they are about.
    const int transferTimeoutMs = server == QLatin1String("stall") ? 300 : 10000;
    const QUrl url(QStringLiteral("%1://127.0.0.1:%2/get.php").arg(scheme).arg(port));
    // waitFor runs an event loop until the task is done, which lets the listener's handlers above
    // answer in this same thread.
    const std::exception_ptr failure = QCoro::waitFor(fetchFailure(&nam, url, transferTimeoutMs)).error;
    // A null pointer means the request went through, and then there is no failure to describe.
    QVERIFY(failure);
    QCOMPARE(zelvo::friendlyError(failure, *_en), english);
    QCOMPARE(zelvo::friendlyError(failure, *_tr), turkish);
    QVERIFY(isExpectedNetworkError(failure));
}

ZELVO_TEST_GUILESS_MAIN(TestFriendlyError)

#include "tst_friendlyerror.moc"
} // namespace tst_friendlyerror
