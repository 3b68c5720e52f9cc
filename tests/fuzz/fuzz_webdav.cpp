// A PROPFIND answer's multistatus document.
#include "fuzz/fuzztarget.h"
#include "homenet/webdav/webdavclient.h"

ZELVO_FUZZ_TARGET(webdav)
{
    (void)zelvo::WebdavClient::parseMultiStatus(QString::fromUtf8(input));
}
