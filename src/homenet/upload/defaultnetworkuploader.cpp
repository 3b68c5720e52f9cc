#include "homenet/upload/defaultnetworkuploader.h"

#include "homenet/upload/ftpuploader.h"
#include "homenet/upload/uploadexception.h"

namespace zelvo {

QCoro::Task<void> DefaultNetworkUploader::upload(std::shared_ptr<const UploadDestination> destination, QString file,
                                                 QString name, QString folder, UploadProgress onProgress,
                                                 UploadCancelled isCancelled)
{
    switch (destination->protocol()) {
    case UploadProtocol::smb:
        throw UploadException(QStringLiteral("smb-unsupported"));
    case UploadProtocol::ftp: {
        // The destination lives in this frame until the FTP task ends.
        QCoro::Task<void> ftp = FtpUploader::upload(*destination, file, name, folder, onProgress, isCancelled);
        co_await ftp;
        co_return;
    }
    case UploadProtocol::webdav: {
        WebDavUploader webdav;
        QCoro::Task<void> task = webdav.upload(destination, file, name, folder, onProgress, isCancelled);
        co_await task;
        co_return;
    }
    }
}

} // namespace zelvo
