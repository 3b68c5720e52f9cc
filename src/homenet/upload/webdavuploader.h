#pragma once

#include "data/servers/conndestination.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace zelvo {

using UploadProgress = std::function<void(double fraction)>;
using UploadCancelled = std::function<bool()>;

// Stores a local file on a WebDAV server: MKCOL for each folder, then one
// streamed PUT. Holds no state; every call has its own HTTP client.
class WebDavUploader {
public:
    // Uploads `file` as <base folder>/<folder>/<name>. Throws UploadException.
    QCoro::Task<void> upload(std::shared_ptr<const UploadDestination> destination, QString file, QString name,
                             QString folder, UploadProgress onProgress = {}, UploadCancelled isCancelled = {});
    // Whether the sign-in may write: a folder of that name made with MKCOL
    // and deleted again in the base folder (one that is not there yet
    // proves nothing). Throws UploadException as the upload would.
    QCoro::Task<void> checkWrite(std::shared_ptr<const UploadDestination> destination, QString probeName);
};

} // namespace zelvo
