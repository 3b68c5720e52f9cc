#include "homenet/upload/defaultnetworkuploader.h"

#include "homenet/upload/uploadexception.h"

namespace zelvo {

DefaultNetworkUploader::DefaultNetworkUploader(Upload ftp)
    : _ftp(std::move(ftp))
{
}

QCoro::Task<void> DefaultNetworkUploader::upload(std::shared_ptr<const UploadDestination> destination, QString file,
                                                 QString name, QString folder, UploadProgress onProgress,
                                                 UploadCancelled isCancelled)
{
    switch (destination->protocol()) {
    case UploadProtocol::smb:
        throw UploadException(QStringLiteral("smb-unsupported"));
    case UploadProtocol::ftp: {
        if (!_ftp)
            throw UploadException(QStringLiteral("failed"), QStringLiteral("No FTP uploader is installed"));
        QCoro::Task<void> ftp = _ftp(destination, file, name, folder, onProgress, isCancelled);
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
