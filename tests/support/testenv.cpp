#include "support/testenv.h"

#include "core/fileworker.h"

#include <QThreadPool>
#include <QtGlobal>

namespace zelvo::test {

SupportDir::SupportDir()
    : _previous(qgetenv("ZELVO_SUPPORT_DIR"))
{
    qputenv("ZELVO_SUPPORT_DIR", _dir.path().toUtf8());
}

SupportDir::~SupportDir()
{
    // A store may still be writing into the folder from its worker: let
    // that finish first, or its rename fails (and logs) after removal.
    waitForFileWork();
    QThreadPool::globalInstance()->waitForDone(10000);
    if (_previous.isEmpty())
        qunsetenv("ZELVO_SUPPORT_DIR");
    else
        qputenv("ZELVO_SUPPORT_DIR", _previous);
}

QString fixturesDir()
{
    return qEnvironmentVariable("ZELVO_FIXTURES");
}

QString missingSessionBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no D-Bus session: run the tests through scripts/test "
                              "(tests/support/with-services)");
    return {};
}

QString missingDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no X display: run the tests through scripts/test "
                              "(tests/support/with-services starts Xvfb)");
    return {};
}

} // namespace zelvo::test
