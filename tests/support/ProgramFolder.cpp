/*
 * Copies a directory tree for a test and edits files in place. CopyTree walks the source
 * recursively, makes each directory and copies each file, giving the copies owner read and write
 * permission; CopyProgramFolder applies it to resources/program under the source directory.
 */
#include "ProgramFolder.h"
#include "Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace testsupport {

bool CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keeps the path below the source and puts it under the target: from "/a", path
        // "/a/b/c.txt" and to "/t" give "/t/b/c.txt".
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else if (!QFile::copy(path, target))
            return false;
        else
            QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

bool CopyProgramFolder(const QString& to)
{
    return CopyTree(testsupport::SourceDir() + "/resources/program", to);
}

bool ReplaceInFile(const QString& path, const QByteArray& from, const QByteArray& to)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    f.close();
    // An edit that matches nothing counts as a failure, and the file is left as it was.
    if (!bytes.contains(from))
        return false;
    bytes.replace(from, to);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

} // namespace testsupport
