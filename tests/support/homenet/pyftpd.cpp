/*
 * Starts the Python FTP server script with ports, folder and password from the options, and reads
 * back the log it writes. The log path is built from the work folder in both start() and log(), so
 * the two must agree.
 */
#include "support/homenet/pyftpd.h"

#include <QFile>

namespace zelvo::test {

Pyftpd::Pyftpd(QString root, QString workDir, Options options)
    : _root(std::move(root))
    , _workDir(std::move(workDir))
    , _options(std::move(options))
{
}

QString Pyftpd::start()
{
    // Debian's interpreter, where python3-pyftpdlib is installed, whatever
    // python3 comes first on PATH.
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        return QStringLiteral("/usr/bin/python3 is missing (scripts/setup installs python3-pyftpdlib)");
    _port = ServerProcess::freePort();
    // The passive range is asked for from the port after the control port, so that the two do not
    // overlap.
    const quint16 passive = ServerProcess::freeRange(quint16(_port + 1), 20);
    QStringList arguments = {
        QStringLiteral(ZELVO_PYFTPD_SCRIPT),
        QStringLiteral("--port"), QString::number(_port),
        QStringLiteral("--root"), _root,
        QStringLiteral("--log"), _workDir + QStringLiteral("/pyftpd.log"),
        QStringLiteral("--password"), _options.password,
        QStringLiteral("--passive"), QString::number(passive),
    };
    // Without an address the flag is left out altogether, not passed empty.
    if (!_options.masqueradeAddress.isEmpty())
        arguments << QStringLiteral("--masquerade") << _options.masqueradeAddress;
    return _process.start(python, arguments, {_port}, _workDir + QStringLiteral("/pyftpd.out"));
}

QString Pyftpd::log() const
{
    QFile file(_workDir + QStringLiteral("/pyftpd.log"));
    // A log that cannot be opened, as before the first start, reads as empty.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace zelvo::test
