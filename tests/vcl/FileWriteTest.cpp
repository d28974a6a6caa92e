// The writer's own faults, made through its system calls: a write, flush, close or rename that
// fails is a failure that names the file and the cause, the earlier file stays byte for byte and
// nothing is left beside it; a write that succeeds has been flushed to the disk before the file
// takes the old one's place; a new file left by a program killed while it wrote goes at the next
// write of that file.
#include "support/FileBytes.h"
#include "vcl/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <unistd.h>

namespace {

QStringList Listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QString Cause(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// The calls replaced for one test; the real ones come back when it ends.
class CallsScope {
public:
    CallsScope() { vcl::WriteCalls() = vcl::RealWriteCalls(); }
    ~CallsScope() { vcl::WriteCalls() = vcl::RealWriteCalls(); }
};

// What the replaced calls record and which one fails.
struct Seam {
    static inline QStringList calls;
    static inline int writes = 0;
    static inline int failingErrno = 0;

    static ssize_t Write(int fd, const void* data, size_t size)
    {
        calls << "write";
        // The first write takes a little, as a disk filling up does; the next one finds it full.
        if (failingErrno && writes++ > 0) {
            errno = failingErrno;
            return -1;
        }
        return vcl::RealWriteCalls().write(fd, data, failingErrno ? std::min<size_t>(size, 3) : size);
    }
    static int Fsync(int fd)
    {
        calls << "fsync";
        if (failingErrno) {
            errno = failingErrno;
            return -1;
        }
        return vcl::RealWriteCalls().fsync(fd);
    }
    static int Close(int fd)
    {
        calls << "close";
        // The descriptor goes, as it does when the kernel reports a failed close.
        const int r = vcl::RealWriteCalls().close(fd);
        if (failingErrno && r == 0) {
            errno = failingErrno;
            return -1;
        }
        return r;
    }
    static int Rename(const char* from, const char* to)
    {
        calls << "rename";
        if (failingErrno) {
            errno = failingErrno;
            return -1;
        }
        return vcl::RealWriteCalls().rename(from, to);
    }
    static int RenameNoReplace(const char* from, const char* to)
    {
        calls << "rename";
        if (failingErrno) {
            errno = failingErrno;
            return -1;
        }
        return vcl::RealWriteCalls().renameNoReplace(from, to);
    }
    static void Reset(int e)
    {
        calls.clear();
        writes = 0;
        failingErrno = e;
    }
    // Every call recorded; only `failing` (one of "write", "fsync", "close", "rename") fails.
    static void Install(const QString& failing)
    {
        vcl::FileWriteCalls& c = vcl::WriteCalls();
        c = vcl::RealWriteCalls();
        c.write = failing == "write" ? Write : [](int fd, const void* d, size_t n) {
            calls << "write";
            return vcl::RealWriteCalls().write(fd, d, n);
        };
        c.fsync = failing == "fsync" ? Fsync : [](int fd) {
            calls << "fsync";
            return vcl::RealWriteCalls().fsync(fd);
        };
        c.close = failing == "close" ? Close : [](int fd) {
            calls << "close";
            return vcl::RealWriteCalls().close(fd);
        };
        c.rename = failing == "rename" ? Rename : [](const char* a, const char* b) {
            calls << "rename";
            return vcl::RealWriteCalls().rename(a, b);
        };
        c.renameNoReplace = failing == "rename" ? RenameNoReplace : [](const char* a, const char* b) {
            calls << "rename";
            return vcl::RealWriteCalls().renameNoReplace(a, b);
        };
    }
};

enum class Op { Replace, CreateNew, Append };

bool WriteAs(Op op, const QString& path, const QByteArray& bytes, QString* error)
{
    switch (op) {
    case Op::Replace: return vcl::WriteFileWhole(path, bytes, error);
    case Op::CreateNew: return vcl::WriteFileWhole(path, bytes, error, vcl::FileWriteMode::CreateNew);
    case Op::Append: return vcl::AppendFileWhole(path, bytes, error);
    }
    return false;
}

TEST(FileWrite, EveryFailedCallKeepsTheEarlierFileAndNamesFileAndCause)
{
    struct Case {
        const char* call;
        int e;
        Op op;
    };
    const Case cases[] = {
        {"write", ENOSPC, Op::Replace}, {"fsync", EIO, Op::Replace},     {"close", EIO, Op::Replace},
        {"rename", EXDEV, Op::Replace}, {"rename", EIO, Op::Replace},    {"write", ENOSPC, Op::CreateNew},
        {"fsync", EIO, Op::CreateNew},  {"close", EIO, Op::CreateNew},   {"rename", EIO, Op::CreateNew},
        {"write", ENOSPC, Op::Append},  {"fsync", EIO, Op::Append},      {"close", EIO, Op::Append},
    };
    const CallsScope scope;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::strerror(c.e) + " in mode " + std::to_string(static_cast<int>(c.op)));
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.csv");
        const QByteArray earlier = "Name,Address,Default\r\nVac_High_Off,33552,2645\r\n";
        if (c.op != Op::CreateNew)
            testsupport::LayFile(path, earlier);
        const QStringList before = Listing(dir.path());
        Seam::Install(c.call);
        Seam::Reset(c.e);
        QString error;
        EXPECT_FALSE(WriteAs(c.op, path, QByteArray(4000, 'n'), &error));
        vcl::WriteCalls() = vcl::RealWriteCalls();
        EXPECT_TRUE(Seam::calls.contains(c.call)) << Seam::calls.join(' ').toStdString();
        EXPECT_EQ(error, vcl::FileWriteError(path, Cause(c.e)));
        EXPECT_EQ(testsupport::FileBytes(path), c.op == Op::CreateNew ? QByteArray("<missing>") : earlier);
        EXPECT_EQ(Listing(dir.path()), before) << "nothing left beside it";
    }
}

// A write that counts as done has reached the disk: its data is flushed after the last byte is
// written and before the file is closed and takes the old one's place.
TEST(FileWrite, EveryWriteIsFlushedBeforeItCounts)
{
    const CallsScope scope;
    for (const Op op : {Op::Replace, Op::CreateNew, Op::Append}) {
        SCOPED_TRACE(static_cast<int>(op));
        QTemporaryDir dir;
        const QString path = dir.filePath("log.csv");
        if (op != Op::CreateNew)
            testsupport::LayFile(path, "title\r\n");
        Seam::Install(QString());
        Seam::Reset(0);
        QString error;
        EXPECT_TRUE(WriteAs(op, path, "row\r\n", &error)) << error.toStdString();
        vcl::WriteCalls() = vcl::RealWriteCalls();
        const QStringList calls = Seam::calls;
        const qsizetype sync = calls.lastIndexOf("fsync");
        ASSERT_GE(sync, 0) << calls.join(' ').toStdString();
        EXPECT_GT(sync, calls.lastIndexOf("write"));
        EXPECT_LT(sync, calls.lastIndexOf("close"));
        if (op != Op::Append) {
            EXPECT_LT(calls.lastIndexOf("close"), calls.lastIndexOf("rename"));
        }
        EXPECT_EQ(testsupport::FileBytes(path), op == Op::Append ? QByteArray("title\r\nrow\r\n") : QByteArray("row\r\n"));
    }
}

// A program killed while it wrote leaves its new file beside the file: the next write of that
// file takes it away, and every other name the writer could have left for it ("." + the name +
// "." + one to seven of 0-9 and a-z + ".sunvane"). A user's own hidden file, another file's
// leftover and every name the writer never makes stay.
TEST(FileWrite, AWriteKilledHalfWayLeavesNothingAfterTheNextWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config_ID5.csv");
    testsupport::LayFile(path, "old\r\n");
    // The writer is killed (SIGKILL) between its write and its flush.
    EXPECT_EXIT(
        {
            vcl::WriteCalls().fsync = [](int) -> int {
                ::kill(::getpid(), SIGKILL);
                return 0;
            };
            vcl::WriteFileWhole(path, "new\r\n");
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const QStringList left = Listing(dir.path());
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
    EXPECT_EQ(testsupport::FileBytes(path), "old\r\n");

    // (name, whether it is a leftover of this file's writes)
    const std::pair<const char*, bool> names[] = {
        {".Config_ID5.csv.0.sunvane", true},          // one character, the shortest word
        {".Config_ID5.csv.1z141z3.sunvane", true},    // 2^32 - 1 in base 36
        {".Config_ID5.csv.zzzzzzz.sunvane", true},    // seven characters, the longest word
        {".Config_ID5.csv.09az.sunvane", true},       // the ends of both ranges
        {".Config_ID5.csv..sunvane", false},          // no word
        {".Config_ID5.csv.00000000.sunvane", false},  // eight characters
        {".Config_ID5.csv.k2x:q1.sunvane", false},    // ':' follows '9'
        {".Config_ID5.csv.k2x`q1.sunvane", false},    // '`' comes before 'a'
        {".Config_ID5.csv.k2x{q1.sunvane", false},    // '{' follows 'z'
        {".Config_ID5.csv.k2X9q1.sunvane", false},    // upper case
        {".Config_ID5.csv.k2x9q1.sunvan", false},
        {".Config_ID5.csvk2x9q1.sunvane", false},
        {"Config_ID5.csv.k2x9q1.sunvane", false},
        {".Config_ID5.csv.bak", false},               // the user's own
        {".Config_ID7.csv.k2x9q1.sunvane", false},    // another file's
    };
    QStringList kept{"Config_ID5.csv"};
    for (const auto& [name, leftover] : names) {
        testsupport::LayFile(dir.filePath(QString::fromLatin1(name)), "left");
        if (!leftover)
            kept << QString::fromLatin1(name);
    }
    kept.sort();
    QString error;
    ASSERT_TRUE(vcl::WriteFileWhole(path, "newer\r\n", &error)) << error.toStdString();
    EXPECT_EQ(testsupport::FileBytes(path), "newer\r\n");
    EXPECT_EQ(Listing(dir.path()), kept);
}

// A write of the same file that starts while another is under way (from inside its flush) leaves
// the other's new file alone: both end, the later rename wins.
TEST(FileWrite, AWriteUnderWayIsNoLeftover)
{
    QTemporaryDir dir;
    static QString path;
    path = dir.filePath("layout.RQX");
    testsupport::LayFile(path, "old");
    const CallsScope scope;
    static bool nested = false;
    static bool innerOk = false;
    nested = false;
    vcl::WriteCalls().fsync = [](int fd) {
        if (!nested) {
            nested = true;
            innerOk = vcl::WriteFileWhole(path, "inner");
        }
        return vcl::RealWriteCalls().fsync(fd);
    };
    QString error;
    EXPECT_TRUE(vcl::WriteFileWhole(path, "outer", &error)) << error.toStdString();
    EXPECT_TRUE(innerOk);
    EXPECT_EQ(testsupport::FileBytes(path), "outer");
    EXPECT_EQ(Listing(dir.path()), QStringList{"layout.RQX"});
}

} // namespace
