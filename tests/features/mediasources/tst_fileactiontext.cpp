// The sentence of every failed file action in both languages, and of the
// errors that the facade maps to one.
#include "features/mediasources/fileactiontext.h"
#include "features/mediasources/mediasourceexception.h"
#include "homenet/net/tcpconnect.h"
#include "support/testmain.h"

#include <QTest>

#include <stdexcept>

namespace tst_fileactiontext {

using namespace zelvo;

// Checks the text that fileActionErrorText() makes from an exception_ptr, with the second argument
// false for English and true for Turkish. errorText_data() supplies one row per failure with both
// sentences, and Qt Test runs errorText() once for each row. otherErrorsAreMapped() passes errors
// of other types and a null pointer, which must end in one of the same sentences.
class FileActionTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void errorText_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        // The enum travels as int because the column is declared as int. The sentences go through
        // fromUtf8() since the Turkish ones hold letters outside ASCII.
        const auto row = [](const char *name, FileActionFailure failure, const char *en, const char *tr) {
            QTest::newRow(name) << int(failure) << QString::fromUtf8(en) << QString::fromUtf8(tr);
        };
        row("forbidden", FileActionFailure::forbidden,
            "This server lets you watch but not change files. Give this user read & write access on the server.",
            "Bu sunucu dosyaları izlemenize izin veriyor ama değiştirmenize izin vermiyor. Sunucuda bu kullanıcıya "
            "okuma-yazma izni verin.");
        row("exists", FileActionFailure::exists, "There's already something with this name there.",
            "Orada bu adda bir öğe zaten var.");
        row("locked", FileActionFailure::locked, "The file is in use right now. Try again later.",
            "Dosya şu an kullanımda. Biraz sonra yeniden deneyin.");
        row("auth", FileActionFailure::auth, "The server refused the sign-in. Check the user name and password.",
            "Sunucu girişi reddetti. Kullanıcı adını ve şifreyi kontrol edin.");
        row("unreachable", FileActionFailure::unreachable, "The server didn't answer. Try again.",
            "Sunucu yanıt vermedi. Yeniden deneyin.");
        row("invalidTarget", FileActionFailure::invalidTarget, "It's already in this folder.", "Zaten bu klasörde.");
        row("readOnly", FileActionFailure::readOnly, "This server only shares files for playing.",
            "Bu sunucu dosyaları yalnız oynatmak için paylaşıyor.");
        row("failed", FileActionFailure::failed, "The server couldn't do it.", "Sunucu bu işlemi yapamadı.");
    }

    void errorText()
    {
        QFETCH(int, failure);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        // Turns the int back into the enum and wraps it without a throw.
        const auto error = std::make_exception_ptr(FileActionException(FileActionFailure(failure)));
        QCOMPARE(fileActionErrorText(error, false), english);
        QCOMPARE(fileActionErrorText(error, true), turkish);
    }

    // Errors that are not file-action failures go through the facade's mapping.
    void otherErrorsAreMapped()
    {
        // A socket error counts as no answer: the expected sentence is that of the unreachable
        // row.
        QCOMPARE(fileActionErrorText(std::make_exception_ptr(SocketError(110, QStringLiteral("timed out"))), false),
                 QStringLiteral("The server didn't answer. Try again."));
        // The exception's own text, "odd", must not show; an unknown type falls back to the
        // sentence of the failed row.
        QCOMPARE(fileActionErrorText(std::make_exception_ptr(std::runtime_error("odd")), true),
                 QStringLiteral("Sunucu bu işlemi yapamadı."));
        // Rethrowing a null exception_ptr is undefined behaviour, so null has to be caught before
        // a rethrow; it gives the failed sentence too.
        QCOMPARE(fileActionErrorText(nullptr, false), QStringLiteral("The server couldn't do it."));
    }
};

ZELVO_TEST_GUILESS_MAIN(FileActionTextTest)

#include "tst_fileactiontext.moc"
} // namespace tst_fileactiontext
