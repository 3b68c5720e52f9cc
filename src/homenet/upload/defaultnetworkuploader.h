#pragma once

#include "homenet/upload/webdavuploader.h"

namespace zelvo {

// The uploader for any destination: chooses the protocol's uploader.
class DefaultNetworkUploader {
public:
    // Throws UploadException; "smb-unsupported" for an SMB destination.
    QCoro::Task<void> upload(std::shared_ptr<const UploadDestination> destination, QString file, QString name,
                             QString folder, UploadProgress onProgress = {}, UploadCancelled isCancelled = {});
};

} // namespace zelvo
