#include "fuzz/fuzztarget.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace zelvo::fuzz {

namespace {

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

void quiet()
{
    qInstallMessageHandler(&dropMessage);
    // Readers that make QObjects (the user store) want an application; one
    // for the whole run.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

} // namespace zelvo::fuzz
