#pragma once

#include "homenet/upload/webdavuploader.h"

namespace zelvo {

// The uploader for any destination: chooses the protocol's uploader.
class DefaultNetworkUploader {
public:
    // Throws UploadException; "smb-unsupported" for an SMB destination.
    QCoro::Task<void> upload(std::shared_ptr<const UploadDestination> destination, QString file, QString name,
                             QString folder, UploadProgress onProgress = {}, UploadCancelled isCancelled = {});
    // The failure code an upload there would meet for want of rights
    // ("read-only", "auth", "unreachable", ...); none when a folder could
    // be made (and was removed again) under a name of its own.
    QCoro::Task<std::optional<QString>> writeProblem(std::shared_ptr<const UploadDestination> destination);
};

} // namespace zelvo
