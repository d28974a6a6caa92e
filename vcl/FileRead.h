// The one way the program reads a file that a user may have chosen or put in its place (a file
// from the open dialog or dropped on the window, a layout, a mode's settings, the remembered
// state): only a regular file of a bounded size is read. A named pipe, a device or a folder is
// refused at once (the file is opened without waiting and looked at before anything is read), so
// the window never waits on a writer that may never come or reads a device that never ends.
#pragma once

#include <QByteArray>
#include <QString>

namespace vcl {

// Larger than any text file the program reads but an image's HEX text.
inline constexpr qint64 kMaxTextFileBytes = 16 * 1024 * 1024;

enum class FileReadFailure { None, Unreadable, NotRegular, TooLarge };

// Reads the regular file at `path` whole into `bytes` when it holds no more than `limit` bytes.
// On failure `bytes` is empty; *cause (when given) says why: the system's text (such as "No such
// file or directory"), "not a regular file" or "larger than <limit> bytes".
FileReadFailure ReadRegularFile(const QString& path, qint64 limit, QByteArray& bytes, QString* cause = nullptr);

} // namespace vcl
