#pragma once

#include <QString>
#include <QStringList>

namespace zelvo::test {

struct Ran {
    int code = -1;
    QString output;
};

// Runs a program to its end (at most `timeoutMs`), output and errors merged.
Ran runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 10000);

// A home network of network namespaces on one bridge (multicast snooping
// off), 192.168.77.0/24, each host's veth end renamed eth0 with a route for
// 239.0.0.0/8: "cl" .10 (the program), "nas" .20 (the servers), "rst" .40
// (up, nothing listening), "drop" .50 (TCP dropped by nftables); .60 is
// unreachable from cl by a route. In cl also docker0 (172.17.0.1/16) and
// tailscale0 (10.77.0.1/24), which a scan must leave out, and `extraNetworks`
// more veth ends (192.168.78.10/24 upwards). Everything is deleted again by
// remove() and the destructor.
class LanLab {
public:
    explicit LanLab(const QString &tag, int extraNetworks = 0);
    ~LanLab() { remove(); }
    LanLab(const LanLab &) = delete;
    LanLab &operator=(const LanLab &) = delete;

    // Empty when made, else the failing command and its output.
    QString make();
    void remove();

    QString ns(const QString &host) const { return _tag + host; }
    // Runs a program inside a namespace of the lab.
    Ran runIn(const QString &host, const QString &program, const QStringList &arguments, int timeoutMs = 20000) const;
    // Why this machine cannot make the lab; empty when it can.
    static QString unavailable();

private:
    QString _tag;
    int _extra;
    QStringList _made;
};

} // namespace zelvo::test
