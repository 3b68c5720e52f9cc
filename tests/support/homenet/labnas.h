#pragma once

#include "support/homenet/lanlab.h"
#include "support/homenet/minidlna.h"
#include "support/homenet/samba.h"
#include "support/homenet/serverprocess.h"
#include "support/homenet/vsftpd.h"

#include <QString>

#include <memory>

namespace zelvo::test {

// The servers of the lab's NAS (192.168.77.20), all named "Lab NAS":
// minidlna on 8200, smbd on 445 (signing optional, the shares of samba.h),
// vsftpd on 21 and Apache on 5005 with WebDAV at /webdav/, open or behind
// Basic. Each ends with this object.
class LabNas {
public:
    LabNas(const LanLab &lab, QString workDir);
    ~LabNas();
    LabNas(const LabNas &) = delete;
    LabNas &operator=(const LabNas &) = delete;

    // Empty when every server runs, else why not.
    QString start();
    // Starts Apache again, with or without Basic in front of it.
    QString startDav(bool basic);

private:
    const LanLab &_lab;
    QString _dir;
    std::unique_ptr<Minidlna> _minidlna;
    std::unique_ptr<Samba> _samba;
    std::unique_ptr<Vsftpd> _vsftpd;
    ServerProcess _dav;
};

} // namespace zelvo::test
