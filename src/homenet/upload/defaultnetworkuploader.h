#pragma once

#include "homenet/upload/webdavuploader.h"

namespace zelvo {

// The uploader for any destination: chooses the protocol's uploader.
class DefaultNetworkUploader {
public:
    using Upload = std::function<QCoro::Task<void>(std::shared_ptr<const UploadDestination> destination, QString file,
                                                   QString name, QString folder, UploadProgress onProgress,
                                                   UploadCancelled isCancelled)>;

    // `ftp` uploads to FTP servers; without one an FTP upload fails with
    // "failed".
    explicit DefaultNetworkUploader(Upload ftp = {});

    // Throws UploadException; "smb-unsupported" for an SMB destination.
    QCoro::Task<void> upload(std::shared_ptr<const UploadDestination> destination, QString file, QString name,
                             QString folder, UploadProgress onProgress = {}, UploadCancelled isCancelled = {});

private:
    Upload _ftp;
};

} // namespace zelvo
