#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zelvo::test {

// A home network of two namespaces: the client "lan0" 10.77.0.2/24 (beside
// a "veth7" interface 10.88.0.2/24 that is not the home network) and a
// router at 10.77.0.1 that also holds the server's 10.77.0.5, the Keenetic
// address 198.51.100.11 and a WAN address on its loopback. The client's
// hosts file names nas.example.net as 10.77.0.5. The servers and the
// namespaces end with this object.
class RoutedHome {
public:
    explicit RoutedHome(const QString &tag);
    ~RoutedHome();
    RoutedHome(const RoutedHome &) = delete;
    RoutedHome &operator=(const RoutedHome &) = delete;

    // Empty when made, else the failing command and its output.
    QString make(const QString &wan);
    // Starts a program in the router's namespace; it ends with the network.
    void serve(const QString &program, const QStringList &arguments, const QString &log);
    // dnsmasq on the router, answering the PTR of 10.77.0.5 with nas.example.net.
    void serveReverseLookup(const QString &log);

    const QString client;
    const QString router;

private:
    QStringList _made;
    QString _hostsDir;
    std::vector<std::unique_ptr<QProcess>> _servers;
};

} // namespace zelvo::test
