// Files a user chooses or puts in the program's folders are read only when they are regular files
// of a sane size: a named pipe with no writer, a device that never ends and a folder are refused
// at once by every reader, and nothing of them is taken.
#include "design/CountryList.h"
#include "design/LayoutFile.h"
#include "design/ModeSettings.h"
#include "design/ModeState.h"
#include "design/PreviousSet.h"
#include "files/FileText.h"
#include "vcl/FileRead.h"
#include "vcl/IniFile.h"
#include "vcl/StringList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Runs `read` and waits for it at most a few seconds. A reader that blocks in the open of the
// pipe is set free (a writer comes and goes) so that the test ends with a failure, not a hang.
bool ReturnsAtOnce(const std::function<void()>& read, const QString& pipe)
{
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(5s) == std::future_status::ready)
        return true;
    for (int i = 0; i < 100 && done.wait_for(50ms) != std::future_status::ready; ++i) {
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    done.wait();
    return false;
}

TEST(PickedFiles, TheSharedReaderTakesOnlyRegularFilesOfASaneSize)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString big = dir.filePath("big.csv");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(101));   // sparse: no disk taken
    }
    const QString good = dir.filePath("good.csv");
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("A,1,2\n");
    }
    struct Case {
        QString path;
        vcl::FileReadFailure failure;
        QString cause;
    };
    const Case cases[] = {
        {pipe, vcl::FileReadFailure::NotRegular, "not a regular file"},
        {"/dev/zero", vcl::FileReadFailure::NotRegular, "not a regular file"},
        {dir.path(), vcl::FileReadFailure::NotRegular, "not a regular file"},
        {big, vcl::FileReadFailure::TooLarge, "larger than 100 bytes"},
        {dir.filePath("missing.csv"), vcl::FileReadFailure::Unreadable, "No such file or directory"},
        {good, vcl::FileReadFailure::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QByteArray bytes = "stale";
        QString cause;
        vcl::FileReadFailure failure{};
        ASSERT_TRUE(ReturnsAtOnce([&] { failure = vcl::ReadRegularFile(c.path, 100, bytes, &cause); }, pipe));
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(cause, c.cause);
        EXPECT_EQ(bytes, c.failure == vcl::FileReadFailure::None ? QByteArray("A,1,2\n") : QByteArray());
    }
}

// Every reader of a file a user picks or places: the settings upload and the register list, the
// layouts, the mode settings, the remembered state, the country list and any INI or list file.
TEST(PickedFiles, EveryReaderRefusesAPipeADeviceAndAFolderAtOnce)
{
    struct Reader {
        const char* name;
        // Reads `path` and says whether anything was taken from it.
        std::function<bool(const QString& path)> read;
    };
    const Reader readers[] = {
        {"rows of a setting file", [](const QString& p) {
             std::vector<QString> rows;
             return files::ReadRows(p, rows) || !rows.empty();
         }},
        {"INI file", [](const QString& p) { return vcl::TIniFile(p).FileFound(); }},
        {"layout", [](const QString& p) {
             design::PanelStates panels = design::InitialPanelStates();
             return design::LoadPageDesign(p, panels) == 0;
         }},
        {"mode settings", [](const QString& p) {
             design::ModeSettings s;
             return design::LoadMonitorSet(p, s) == 0;
         }},
        {"remembered state", [](const QString& p) {
             design::PreviousSet s;
             return design::LoadPreviousSet(p, s) == 0;
         }},
        {"country list", [](const QString& p) {
             // The list is read from a mode folder: the file there links to the thing tried.
             QTemporaryDir mode;
             QFile::link(p, mode.filePath(design::kCountryListFileName));
             design::CountryList list;
             design::LoadCountryList(mode.path(), list);
             return list.names[0] != "NONE";
         }},
        {"list file", [](const QString& p) { return vcl::TStringList().LoadFromFile(p); }},
    };
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Reader& r : readers) {
        for (const QString& path : {pipe, QStringLiteral("/dev/zero"), folder}) {
            SCOPED_TRACE(std::string(r.name) + " from " + path.toStdString());
            bool taken = true;
            ASSERT_TRUE(ReturnsAtOnce([&] { taken = r.read(path); }, pipe)) << "the reader waited on it";
            EXPECT_FALSE(taken);
        }
    }
}

} // namespace
