#pragma once

#include "data/servers/conndestination.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace zelvo {

// Uploads a local file to a saved FTP server with STOR, speaking FTP itself
// over a control and a passive data connection; independent of the FTP
// browsing client. Holds no state.
class FtpUploader {
public:
    using Progress = std::function<void(double)>;
    using Cancelled = std::function<bool()>;

    // Stores `file` as <base folder>/<folder>/<name>, creating the folders.
    // Fails with UploadException. The destination must outlive the task.
    static QCoro::Task<void> upload(const UploadDestination &destination, QString file, QString name,
                                    QString folder, Progress onProgress = {}, Cancelled isCancelled = {});
    // Whether the sign-in may write: a folder of that name made and removed
    // in the base folder. Fails as the upload would ("read-only" for a
    // refused folder).
    static QCoro::Task<void> checkWrite(const UploadDestination &destination, QString probeName);
};

} // namespace zelvo
