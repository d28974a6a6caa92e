// The load half of the upgrade page, on the window stand-in.
#include "FwTestUtil.h"

#include "support/FileFaults.h"

#include "upgrade/UpgradePage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace fwtest;

namespace {
struct Page {
    TestView view;
    upgradeTool tool;
    RecordingDialogs dialogs;
    UpgradePage page{tool, view};
    bool linkOpen = true;
    int linkType = UpgradePage::LinkRs485;
    QStringList calls;
    Page()
    {
        page.LinkOpen = [this] { return linkOpen; };
        page.LinkType = [this] { return linkType; };
        page.RescanIds = [this] { calls << "rescan"; };
        page.BeforeHexLoad = [this] {
            calls << "before";
            return true;
        };
        page.AfterHexLoad = [this](bool) {
            calls << "after";
            return true;
        };
    }
};
} // namespace

TEST(UpgradePage, LoadsByExtensionAndLink)
{
    {
        Page p;
        p.view.path = DataFile("linear16_lf.hex");
        p.page.LoadUpgradeFile();
        EXPECT_TRUE(p.view.start);
        EXPECT_EQ(p.calls, (QStringList{"before", "after"}));
        EXPECT_FALSE(p.page.ImageIsBin());
        EXPECT_EQ(p.view.grid.RowCount(), 34);
    }
    {
        Page p;
        p.linkType = UpgradePage::LinkWifi;
        p.view.path = DataFile("linear16_lf.hex");
        p.page.LoadUpgradeFile();
        EXPECT_TRUE(p.view.start);
        EXPECT_TRUE(p.calls.isEmpty());
    }
    {
        // The radio link reads no file, yet the start is enabled.
        Page p;
        p.linkType = UpgradePage::LinkRadio;
        p.view.path = DataFile("no_such_file.hex");
        p.page.LoadUpgradeFile();
        EXPECT_TRUE(p.view.start);
        EXPECT_TRUE(p.dialogs.messages.isEmpty());
    }
    {
        Page p;
        p.view.path = DataFile("image_1000.bin");
        p.page.LoadUpgradeFile();
        EXPECT_TRUE(p.view.start);
        EXPECT_TRUE(p.page.ImageIsBin());
        EXPECT_TRUE(p.calls.isEmpty()); // no survey for a BIN image
    }
}

namespace {
// Everything in a grid, row by row, inside its counts.
QList<QStringList> PageGridCells(const CellGrid& grid)
{
    QList<QStringList> rows;
    for (int row = 0; row < grid.RowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < grid.ColCount(); ++col)
            cells << grid.Cell(col, row);
        rows << cells;
    }
    return rows;
}
} // namespace

// An image whose load fails is refused before anything is cleared: a broken record, a missing or
// bad meta block, an image that cannot be laid out (even one whose layout fails only after its
// rows were written), a raw image without its meta block. The image loaded before keeps its
// grid, values, labels and start, no survey runs, and the box names the file and why.
TEST(UpgradePage, FailedLoadsKeepTheImageAndSayWhy)
{
    const auto error = [](const char* file, const QString& why) {
        return "Error - Load Hex File: " + DataFile(file) + ": " + why;
    };
    struct Case {
        const char* before;
        const char* file;
        int link;
        QStringList messages;
        QString line;   // in the upgrade log
    };
    const Case cases[] = {
        {"linear16_lf.hex", "bad_checksum.hex", UpgradePage::LinkRs485,
         {error("bad_checksum.hex", "CheckSUM Error: FC50 (line 7)")}, "CheckSUM Error: FC50"},
        {"linear16_lf.hex", "non_hex.hex", UpgradePage::LinkWifi,
         {error("non_hex.hex", "Hex Record Error: FC50 (line 7)")}, "Hex Record Error: FC50"},
        {"linear16_lf.hex", "no_meta.hex", UpgradePage::LinkWifi,
         {error("no_meta.hex", "No Meta Block")}, {}},
        {"segment16.hex", "no_meta.hex", UpgradePage::LinkRs485,
         {error("no_meta.hex", "No Meta Block")}, {}},
        {"linear16_lf.hex", "processor10.hex", UpgradePage::LinkRs485,
         {error("processor10.hex", "Meta Block Error: Processor 10")}, "Meta Block Error: Processor 10"},
        {"image_1000.bin", "baud0.hex", UpgradePage::LinkRs485,
         {error("baud0.hex", "Meta Block Error: Baud Rate 0")}, "Meta Block Error: Baud Rate 0"},
        {"linear16_lf.hex", "empty_window.hex", UpgradePage::LinkRs485,
         {error("empty_window.hex", "Hex Block Error: no data between start and stop address")},
         "Hex Block Error: no data between start and stop address"},
        {"linear16_lf.hex", "start_zero.hex", UpgradePage::LinkWifi,
         {error("start_zero.hex", "Hex Block Error: nothing to program from address 00000000")},
         "Hex Block Error: nothing to program from address 00000000"},
        {"linear16_lf.hex", "no_meta.bin", UpgradePage::LinkRs485,
         {"Error - Load BIN File: " + DataFile("no_meta.bin") + ": No Meta Block"}, {}},
        {"image_1000.bin", "no_meta.bin", UpgradePage::LinkWifi,
         {"Error - Load BIN File: " + DataFile("no_meta.bin") + ": No Meta Block"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " then " + c.file);
        Page p;
        p.linkType = c.link;
        p.view.path = DataFile(c.before);
        p.page.LoadUpgradeFile();
        ASSERT_TRUE(p.view.start);
        const bool wasBin = p.page.ImageIsBin();
        const QList<QStringList> image = PageGridCells(p.view.grid);
        const QMap<QString, QString> labels = p.view.texts;
        const HexInfo info = p.tool.FileInfo;
        const QStringList events = p.view.eventLog;
        p.view.progress = 40;
        p.calls.clear();
        p.view.path = DataFile(c.file);
        p.page.LoadUpgradeFile();
        EXPECT_EQ(p.dialogs.messages, c.messages);
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(p.view.upgradeLog.contains(c.line)) << p.view.upgradeLog.join(" | ").toStdString();
        }
        EXPECT_TRUE(p.view.start);
        EXPECT_EQ(p.page.ImageIsBin(), wasBin);
        EXPECT_EQ(p.view.path, DataFile(c.before));
        EXPECT_TRUE(p.calls.isEmpty());   // no survey
        EXPECT_EQ(PageGridCells(p.view.grid), image);
        EXPECT_EQ(p.view.texts, labels);
        EXPECT_EQ(p.view.eventLog, events);   // no report of the refused meta block
        EXPECT_EQ(p.view.progress, 40);
        EXPECT_EQ(p.tool.FileInfo.Processor, info.Processor);
        EXPECT_EQ(p.tool.FileInfo.BlockSize, info.BlockSize);
        EXPECT_EQ(p.tool.FileInfo.Length10, info.Length10);
        EXPECT_EQ(p.tool.FileInfo.Crc10, info.Crc10);
        EXPECT_EQ(p.tool.FileInfo.Length20, info.Length20);
        EXPECT_EQ(p.tool.FileInfo.Crc20, info.Crc20);
    }
}

// An image whose program size only a version-2 boot loader makes usable (it then takes 32-byte
// blocks): on the bus the survey before the image reads the boot loaders, so the image is judged
// after it and loads when the survey finds one; where no survey runs it is refused up front.
TEST(UpgradePage, AnImageTheBootLoadersDecideIsJudgedAfterTheSurvey)
{
    {
        Page p;
        p.page.BeforeHexLoad = [&] {
            p.tool.InvAddress[7] = 7;
            p.tool.InvBootVersion[7] = 2;
            return true;
        };
        p.view.path = DataFile("block_overflow.hex");
        p.page.LoadUpgradeFile();
        EXPECT_TRUE(p.dialogs.messages.isEmpty()) << p.dialogs.messages.join(" | ").toStdString();
        EXPECT_TRUE(p.view.start);
        EXPECT_EQ(p.tool.FileInfo.BlockSize, 32);
    }
    Page p;
    p.linkType = UpgradePage::LinkWifi;
    p.view.path = DataFile("linear16_lf.hex");
    p.page.LoadUpgradeFile();
    ASSERT_TRUE(p.view.start);
    p.view.path = DataFile("block_overflow.hex");
    p.page.LoadUpgradeFile();
    EXPECT_EQ(p.dialogs.messages,
              QStringList{"Error - Load Hex File: " + DataFile("block_overflow.hex") + ": Meta Block Error: Program Size 250"});
    EXPECT_TRUE(p.view.start);
    EXPECT_EQ(p.view.grid.RowCount(), 34);
    EXPECT_EQ(p.tool.FileInfo.Length10, 2048);
}

TEST(UpgradePage, NoLinkNoLoad)
{
    Page p;
    p.linkOpen = false;
    p.view.path = DataFile("linear16_lf.hex");
    p.page.LoadUpgradeFile();
    EXPECT_EQ(p.dialogs.messages, QStringList{"Please Connect to Inverters first"});
    EXPECT_FALSE(p.view.start);
    EXPECT_EQ(p.view.grid.Cell(1, 1), QString());
}

TEST(UpgradePage, DialogAndDrop)
{
    Page p;
    // A cancelled dialog disables the start even with an image loaded.
    p.view.path = DataFile("linear16_lf.hex");
    p.page.LoadUpgradeFile();
    ASSERT_TRUE(p.view.start);
    p.page.Btn_LoadHEXClick();
    EXPECT_FALSE(p.view.start);
    EXPECT_EQ(p.dialogs.openFilters, QStringList{"*.hex;*.bin (*.hex *.bin *.HEX *.BIN)"});

    p.calls.clear();
    p.dialogs.openAnswers << DataFile("segment16.hex");
    p.page.Btn_LoadHEXClick();
    EXPECT_EQ(p.view.path, DataFile("segment16.hex"));
    EXPECT_EQ(p.calls, (QStringList{"rescan", "before", "after"}));
    EXPECT_TRUE(p.view.start);

    // Drops: names ending in "hex" in any case, the first file only, no rescan.
    EXPECT_TRUE(UpgradePage::AcceptsDroppedName("FW.HEX"));
    EXPECT_TRUE(UpgradePage::AcceptsDroppedName("fw.Hex"));
    EXPECT_TRUE(UpgradePage::AcceptsDroppedName("firmwarehex"));
    EXPECT_FALSE(UpgradePage::AcceptsDroppedName("notes.txt"));
    EXPECT_FALSE(UpgradePage::AcceptsDroppedName("image.bin"));
    EXPECT_FALSE(UpgradePage::AcceptsDroppedName("ex"));
    p.calls.clear();
    EXPECT_FALSE(p.page.DropFiles({"notes.txt", DataFile("linear16_lf.hex")}));
    EXPECT_EQ(p.view.path, DataFile("segment16.hex"));
    EXPECT_TRUE(p.page.DropFiles({DataFile("linear16_lf.hex"), "notes.txt", "x.hex"}));
    EXPECT_EQ(p.view.path, DataFile("linear16_lf.hex"));
    EXPECT_EQ(p.calls, (QStringList{"before", "after"}));

    // Only ".BIN" and ".bin" are BIN images.
    EXPECT_TRUE(UpgradePage::IsBinName("a.BIN"));
    EXPECT_TRUE(UpgradePage::IsBinName("a.b.bin"));
    EXPECT_FALSE(UpgradePage::IsBinName("a.Bin"));
    EXPECT_FALSE(UpgradePage::IsBinName("bin"));
}

TEST(UpgradePage, ALoadInsideALoadIsRefused)
{
    Page p;
    int nested = 0;
    p.page.BeforeHexLoad = [&] {
        // a drop or a click handled while the survey pumps messages
        EXPECT_TRUE(p.page.Busy());
        p.page.DropFiles({DataFile("segment16.hex")});
        p.page.Btn_LoadHEXClick();
        ++nested;
        return true;
    };
    p.dialogs.openAnswers << DataFile("segment16.hex");
    p.view.path = DataFile("linear16_lf.hex");
    p.page.LoadUpgradeFile();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(p.view.path, DataFile("linear16_lf.hex"));
    EXPECT_EQ(p.dialogs.openAnswers.size(), 1); // the dialog never opened
    EXPECT_TRUE(p.view.start);
    EXPECT_FALSE(p.page.Busy());
}

namespace {

const QString kCutShortQuestion =
    QStringLiteral("The file has no end record: it may be cut short. Load it anyway?");

// The first `lines` lines of a fixture, as a file in dir.
QString FirstLines(const QTemporaryDir& dir, const char* fixture, int lines, const QString& name)
{
    QFile in(DataFile(fixture));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> all = in.readAll().split('\n');
    QFile out(dir.filePath(name));
    if (!out.open(QIODevice::WriteOnly))
        return {};
    for (int i = 0; i < lines && i < all.size(); ++i)
        out.write(all[i] + '\n');
    return out.fileName();
}

// A fixture with one more line put in after line `after` (1-based).
QString WithLine(const QTemporaryDir& dir, const char* fixture, int after, const QByteArray& line, const QString& name)
{
    QFile in(DataFile(fixture));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> all = in.readAll().split('\n');
    all.insert(after, line);
    QFile out(dir.filePath(name));
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(all.join('\n'));
    return out.fileName();
}

} // namespace

// A file cut short at a line end has no end record. It loads only when the user says so after
// the warning; "No" leaves the image that was loaded before exactly as it was.
TEST(UpgradePage, AFileWithoutItsEndRecordLoadsOnlyAfterTheUserConfirms)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int lines : {20, 40, 60}) {
        SCOPED_TRACE(lines);
        const QString cut = FirstLines(dir, "linear32_crlf.hex", lines, QStringLiteral("cut%1.hex").arg(lines));
        ASSERT_FALSE(cut.isEmpty());
        Page p;
        p.view.path = DataFile("linear16_lf.hex");
        p.page.LoadUpgradeFile();
        ASSERT_TRUE(p.view.start);
        const HexInfo before = p.tool.FileInfo;
        const QString firstRow = p.view.grid.Cell(2, 1);
        const QStringList log = p.view.upgradeLog;
        p.calls.clear();
        p.dialogs.messages.clear();

        p.view.path = cut;
        p.page.LoadUpgradeFile();   // answered No
        EXPECT_EQ(p.dialogs.messages, QStringList{kCutShortQuestion});
        EXPECT_TRUE(p.calls.isEmpty());   // no survey, nothing cleared
        EXPECT_TRUE(p.view.start);
        EXPECT_EQ(p.view.path, DataFile("linear16_lf.hex"));
        EXPECT_EQ(p.tool.FileInfo.Length10, before.Length10);
        EXPECT_EQ(p.tool.FileInfo.Crc10, before.Crc10);
        EXPECT_EQ(p.view.grid.Cell(2, 1), firstRow);
        EXPECT_EQ(p.view.upgradeLog, log);

        p.dialogs.messages.clear();
        p.dialogs.yesNo << vcl::IDYES;
        p.view.path = cut;
        p.page.LoadUpgradeFile();
        EXPECT_EQ(p.dialogs.messages, QStringList{kCutShortQuestion});
        EXPECT_EQ(p.calls, (QStringList{"before", "after"}));
        EXPECT_TRUE(p.view.start);
        EXPECT_EQ(p.view.path, cut);
        EXPECT_GT(p.tool.FileInfo.Length10, 0);
        EXPECT_LT(p.tool.FileInfo.Length10, 2048);
        EXPECT_TRUE(p.view.upgradeLog.contains("Hex File Warning: no end record, the image may be cut short"))
            << p.view.upgradeLog.join(" | ").toStdString();
    }
    // The whole file asks nothing.
    Page p;
    p.view.path = DataFile("linear32_crlf.hex");
    p.page.LoadUpgradeFile();
    EXPECT_TRUE(p.dialogs.messages.isEmpty());
    EXPECT_TRUE(p.view.start);
}

// Two records that give one address different bytes leave the image in doubt: the load is refused
// with the file's name and the address, before anything is cleared, so the image loaded before stays with its survey
// and start. A record repeated with the same bytes is harmless. Records that differ in one byte
// only, the last they share, are caught as well as records that differ in all.
TEST(UpgradePage, RecordsThatDisagreeAboutAnAddressAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile original(DataFile("linear16_lf.hex"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = original.readAll().split('\n');
    // The 16 data bytes of the record on a line (1-based): line 2 holds 0x0001FC00, line 6 0x0001FC40.
    const auto data = [&](int line) {
        const QByteArray bytes = QByteArray::fromHex(lines.at(line - 1).trimmed().mid(9, 32));
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    auto lastChanged = [](std::vector<std::uint8_t> bytes) {
        bytes.back() ^= 0x01;
        return bytes;
    };
    // 8 bytes over the end of the record at 0x0001FC40 (the last one changed) and 8 over the
    // start of the next, as that one gives them.
    const std::vector<std::uint8_t> at40 = data(6), at50 = data(7);
    std::vector<std::uint8_t> straddling(at40.begin() + 8, at40.end());
    straddling.back() ^= 0x01;
    straddling.insert(straddling.end(), at50.begin(), at50.begin() + 8);
    // linear16_lf.hex holds no 0xFF byte: 16 of them differ from every record.
    const std::vector<std::uint8_t> allFF(16, 0xFF);
    struct Case {
        QString file;
        QString why;   // empty: loads
    };
    const Case cases[] = {
        {WithLine(dir, "linear16_lf.hex", 40, Record(0, 0xFC40, allFF), "conflict.hex"),
         "Hex Record Error: two records give address 0x0001FC40 different bytes"},
        // The first pair of records already disagrees.
        {WithLine(dir, "linear16_lf.hex", 2, Record(0, 0xFC00, allFF), "first_pair.hex"),
         "Hex Record Error: two records give address 0x0001FC00 different bytes"},
        {WithLine(dir, "linear16_lf.hex", 2, Record(0, 0xFC00, lastChanged(data(2))), "first_pair_last.hex"),
         "Hex Record Error: two records give address 0x0001FC0F different bytes"},
        {WithLine(dir, "linear16_lf.hex", 40, Record(0, 0xFC40, lastChanged(data(6))), "copy_last.hex"),
         "Hex Record Error: two records give address 0x0001FC4F different bytes"},
        {WithLine(dir, "linear16_lf.hex", 40, Record(0, 0xFC48, straddling), "straddling_last.hex"),
         "Hex Record Error: two records give address 0x0001FC4F different bytes"},
        {WithLine(dir, "linear16_lf.hex", 40, lines.at(4).trimmed(), "repeated.hex"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        Page p;
        p.view.path = DataFile("segment16.hex");
        p.page.LoadUpgradeFile();
        ASSERT_TRUE(p.view.start);
        const HexInfo before = p.tool.FileInfo;
        const QString firstRow = p.view.grid.Cell(1, 1);
        p.calls.clear();
        p.view.path = c.file;
        p.page.LoadUpgradeFile();
        EXPECT_TRUE(p.view.start) << p.view.upgradeLog.join(" | ").toStdString();
        if (c.why.isEmpty()) {
            EXPECT_TRUE(p.dialogs.messages.isEmpty());
            EXPECT_EQ(p.view.grid.Cell(1, 1), "0001FC00");
            continue;
        }
        EXPECT_EQ(p.dialogs.messages, QStringList{"Error - Load Hex File: " + c.file + ": " + c.why});
        EXPECT_TRUE(p.view.upgradeLog.contains(c.why));
        EXPECT_TRUE(p.calls.isEmpty());   // no survey, nothing cleared
        EXPECT_EQ(p.view.path, DataFile("segment16.hex"));
        EXPECT_EQ(p.tool.FileInfo.Length10, before.Length10);
        EXPECT_EQ(p.tool.FileInfo.Crc10, before.Crc10);
        EXPECT_EQ(p.view.grid.Cell(1, 1), firstRow);
    }
}

// A pipe or a device named like an image is refused at once: nothing waits for a writer that
// never comes. A watchdog opens the pipe's other end after a few seconds, so a load that blocks
// ends and fails the test instead of hanging it.
TEST(UpgradePage, OnlyRegularFilesAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const testsupport::NotRegularImages odd(dir.path());
    ASSERT_TRUE(odd.made);
    const QString &hexPipe = odd.hexPipe, &binPipe = odd.binPipe, &device = odd.device;
    struct Case {
        QString path;
        QStringList messages;
        QString line;
    };
    const Case cases[] = {
        {hexPipe, {"Error - Load Hex File: " + hexPipe + ": not a regular file"}, "Hex File Error: not a regular file"},
        {binPipe, {"Error - Load BIN File: " + binPipe + ": not a regular file"}, "Bin File Error: not a regular file"},
        {device, {"Error - Load Hex File: " + device + ": not a regular file"}, "Hex File Error: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Page p;
        p.view.path = c.path;
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(m);
            if (cv.wait_for(lock, std::chrono::seconds(3), [&] { return done; }))
                return;
            while (!done) {
                const int fd = ::open(c.path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
                cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; });
            }
        });
        QElapsedTimer clock;
        clock.start();
        p.page.LoadUpgradeFile();
        const qint64 took = clock.elapsed();
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        cv.notify_all();
        watchdog.join();
        EXPECT_LT(took, 2000);
        EXPECT_EQ(p.dialogs.messages, c.messages);
        EXPECT_TRUE(p.view.upgradeLog.contains(c.line)) << p.view.upgradeLog.join(" | ").toStdString();
        EXPECT_FALSE(p.view.start);
    }
}

// The status bar's progress and block address belong to the run that wrote them: a new image
// starts with both empty.
TEST(UpgradePage, StatusBarStartsEmptyForEachImage)
{
    for (int link : {int(UpgradePage::LinkRs485), int(UpgradePage::LinkWifi)}) {
        Page p;
        p.linkType = link;
        p.view.status[8] = "Processing... 100%";
        p.view.status[9] = "Addr: 0x0001FFC0   Len: 64";
        p.view.path = DataFile("linear16_lf.hex");
        p.page.LoadUpgradeFile();
        EXPECT_TRUE(p.view.start);
        EXPECT_EQ(p.view.status.value(8), QString()) << link;
        EXPECT_EQ(p.view.status.value(9), QString()) << link;
    }
}
