// The television backend's mappings, member by member and by name.
#include "features/mediasources/tv/tvmediabackend.h"
#include "support/testmain.h"

#include <QTest>

namespace tst_tvmediabackend {

using namespace zelvo;

// Cuts the type name off a printed enum value: "TvServerKind.smb" becomes "smb". A text without a
// dot gives an empty string.
QString member(const QString &printed) { return printed.section(QLatin1Char('.'), 1); }

// The mappings are compared mainly by member name and not by number, so a value mapped to its
// neighbour shows up as two different words.
class TvMediaBackendTest : public QObject {
    Q_OBJECT

private slots:
    void kinds()
    {
        // The mapping is not one to one: usb and other are both saved as dlna. The way back is
        // therefore checked from the four media source types, and it cannot return usb or other.
        const QList<std::pair<TvServerKind, QString>> saved = {
            {TvServerKind::dlna, "dlna"}, {TvServerKind::webdav, "webdav"}, {TvServerKind::ftp, "ftp"},
            {TvServerKind::smb, "smb"},   {TvServerKind::usb, "dlna"},      {TvServerKind::other, "dlna"}};
        for (const auto &[kind, type] : saved)
            QCOMPARE(wireName(mediaSourceTypeOf(kind)), type);
        for (MediaSourceType type : {MediaSourceType::dlna, MediaSourceType::webdav, MediaSourceType::smb,
                                     MediaSourceType::ftp})
            QCOMPARE(member(tvName(tvServerKindOf(type))), wireName(type));
    }

    void reaches()
    {
        for (TvServerReach reach : {TvServerReach::inside, TvServerReach::outside, TvServerReach::both}) {
            QCOMPARE(wireName(mediaReachOf(reach)), member(tvName(reach)));
            // Unlike the kinds, each of the three reaches must survive the trip there and back.
            QCOMPARE(tvServerReachOf(mediaReachOf(reach)), reach);
        }
    }

    void fileActionFailures()
    {
        for (FileActionFailure failure :
             {FileActionFailure::forbidden, FileActionFailure::exists, FileActionFailure::locked,
              FileActionFailure::auth, FileActionFailure::unreachable, FileActionFailure::invalidTarget,
              FileActionFailure::readOnly, FileActionFailure::failed})
            QCOMPARE(member(tvName(tvFileActionFailureOf(failure))), wireName(failure));
    }

    void signInFailures()
    {
        // Both sides print with their type name in front, so both go through member() before they
        // are compared.
        for (AutodetectFailure failure : {AutodetectFailure::unreachable, AutodetectFailure::badLogin,
                                          AutodetectFailure::notFound, AutodetectFailure::noShares,
                                          AutodetectFailure::chooseShare})
            QCOMPARE(member(tvName(tvSignInFailureOf(failure))), member(printedName(failure)));
    }

    void outsideChecks()
    {
        // The check is optional because an address can fail before any request is made. Such a
        // case shares the answer "unreachable" with a server that stays silent.
        const QList<std::pair<std::optional<WebdavCheck>, QString>> checks = {
            {WebdavCheck::ok, "ok"},
            {WebdavCheck::badLogin, "badLogin"},
            {WebdavCheck::notWebdav, "notWebdav"},
            {WebdavCheck::unreachable, "unreachable"},
            {WebdavCheck::insecure, "insecure"},
            {std::nullopt, "unreachable"}, // an address that does not parse or names no host
        };
        for (const auto &[check, name] : checks)
            QCOMPARE(member(tvName(tvOutsideCheckOf(check))), name);
    }
};

ZELVO_TEST_GUILESS_MAIN(TvMediaBackendTest)
#include "tst_tvmediabackend.moc"

} // namespace tst_tvmediabackend
