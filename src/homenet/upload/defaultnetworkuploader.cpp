/*
 * Chooses the uploader by the destination's protocol and hands FTP and WebDAV work on to it, while
 * SMB is refused with a code. An upload lets failures reach the caller as exceptions. The write
 * check makes the same choice, but runs a trial under a random name and answers an UploadException
 * as its code. No state is kept between calls.
 */
#include "homenet/upload/defaultnetworkuploader.h"

#include "homenet/upload/ftpuploader.h"
#include "homenet/upload/uploadexception.h"

#include <QRandomGenerator>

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
        // A local of this coroutine, so it outlives the task awaited below.
        WebDavUploader webdav;
        QCoro::Task<void> task = webdav.upload(destination, file, name, folder, onProgress, isCancelled);
        co_await task;
        co_return;
    }
    }
}

QCoro::Task<std::optional<QString>> DefaultNetworkUploader::writeProblem(
    std::shared_ptr<const UploadDestination> destination)
{
    // 64 random bits make a clash with an existing folder very unlikely; over FTP, a taken name
    // answered with 550 would look like "read-only".
    const QString probeName = QStringLiteral(".zelvo-write-check-")
                              + QString::number(QRandomGenerator::global()->generate64(), 16);
    std::optional<QString> problem;
    try {
        switch (destination->protocol()) {
        case UploadProtocol::smb:
            throw UploadException(QStringLiteral("smb-unsupported"));
        case UploadProtocol::ftp: {
            QCoro::Task<void> ftp = FtpUploader::checkWrite(*destination, probeName);
            co_await ftp;
            break;
        }
        case UploadProtocol::webdav: {
            WebDavUploader webdav;
            QCoro::Task<void> task = webdav.checkWrite(destination, probeName);
            co_await task;
            break;
        }
        }
    } catch (const UploadException &e) {
        // The SMB refusal above lands here too. Exceptions of other types pass on to the caller.
        problem = e.code();
    }
    co_return problem;
}

} // namespace zelvo
