#include "vcl/FileRead.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

namespace {

FileReadFailure Fail(FileReadFailure failure, const QString& text, QByteArray& bytes, QString* cause)
{
    bytes.clear();
    if (cause)
        *cause = text;
    return failure;
}

FileReadFailure FailErrno(int e, QByteArray& bytes, QString* cause)
{
    return Fail(FileReadFailure::Unreadable, QString::fromLocal8Bit(std::strerror(e)), bytes, cause);
}

} // namespace

FileReadFailure ReadRegularFile(const QString& path, qint64 limit, QByteArray& bytes, QString* cause)
{
    if (path.isEmpty())
        return FailErrno(ENOENT, bytes, cause);
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(limit);
    // Opened without waiting, and looked at before anything is read: a pipe would hold the
    // window until some writer came, a device might never end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return FailErrno(errno, bytes, cause);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return FailErrno(e, bytes, cause);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(FileReadFailure::NotRegular, QStringLiteral("not a regular file"), bytes, cause);
    }
    if (st.st_size > limit) {
        ::close(fd);
        return Fail(FileReadFailure::TooLarge, tooLarge, bytes, cause);
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FailErrno(EIO, bytes, cause);
    }
    // A file that grows while it is read is read no further than the limit allows.
    bytes.clear();
    bytes.reserve(static_cast<qsizetype>(st.st_size));
    for (;;) {
        const QByteArray piece = f.read(std::min<qint64>(1 << 16, limit + 1 - bytes.size()));
        if (piece.isEmpty())
            break;
        bytes += piece;
        if (bytes.size() > limit)
            break;
    }
    if (f.error() != QFileDevice::NoError)
        return Fail(FileReadFailure::Unreadable, f.errorString(), bytes, cause);
    if (bytes.size() > limit)
        return Fail(FileReadFailure::TooLarge, tooLarge, bytes, cause);
    return FileReadFailure::None;
}

} // namespace vcl
