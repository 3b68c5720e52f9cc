// SMB2 answers: the negotiate fields, the session set-up's NTLM challenge,
// directory records, READ answers and the share list.
#include "fuzz/fuzztarget.h"
#include "homenet/smb/ntlm.h"
#include "homenet/smb/smbclient.h"
#include "homenet/smb/smbwire.h"

using namespace zelvo::smb;

ZELVO_FUZZ_TARGET(smb)
{
    const auto [pick, body] = zelvo::fuzz::choose(input, 6);
    switch (pick) {
    case 0: // what the client reads of a negotiate answer
        (void)smbU16(body, 2);
        (void)smbU16(body, 4);
        (void)smbU32(body, 24);
        (void)smbU32(body, 28);
        (void)smbU32(body, 32);
        (void)smbU64(body, 40);
        break;
    case 1: {
        const std::optional<QByteArray> challenge = extractNtlmType2(body);
        const NtlmChallenge parsed = parseNtlmChallenge(challenge ? QByteArrayView(*challenge) : body);
        (void)extractTimestamp(parsed.targetInfo);
        break;
    }
    case 2: {
        const QByteArray buffer = SmbClient::queryDirectoryBuffer(body);
        (void)SmbClient::parseDirectoryInfo(buffer);
        (void)SmbClient::parseDirectoryInfo(body);
        break;
    }
    case 3:
        (void)SmbClient::_readSpan(body);
        (void)SmbClient::readData(body);
        break;
    case 4:
        (void)SmbClient::parseShareEnum(body);
        break;
    default:
        (void)SmbClient::createEndOfFile(body);
        break;
    }
}
