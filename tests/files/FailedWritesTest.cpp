// Every kind of file the program writes, on a full disk and in a read-only folder: the earlier
// file stays byte for byte, nothing is left beside it, and the failure names the file and the
// cause. A full disk is a file-size limit (RLIMIT_FSIZE, with SIGXFSZ ignored): a write past it
// fails as on a full disk, also for root. A read-only folder is a folder without write
// permission, which the program respects for every user, root included.
#include "support/FileBytes.h"
#include "files/DataLog.h"
#include "files/RegisterDump.h"
#include "files/RepairRecord.h"

#include "design/Guide.h"
#include "design/LayoutFile.h"
#include "design/ModeSettings.h"
#include "design/PreviousSet.h"
#include "link/Modbus.h"
#include "support/Dialogs.h"
#include "support/FileFaults.h"
#include "support/HookedTime.h"
#include "support/QtApp.h"
#include "tools/invsim/Bus.h"
#include "vcl/FileWrite.h"
#include "vcl/Kit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testsupport::ScriptedDialogs;

// Runs every kind of file the program writes under two faults and checks that the write reports
// failure and leaves the folder as it was. The fixture makes a temporary home with the program's
// folders, installs scripted dialogs and scaled time, and starts a simulated bus whose inverter 5
// holds 1 and 2 at registers 100 and 101, with the link opened to it. Each Kind lays its earlier
// file, takes a listing of the folder, and calls its write while a fault guard is alive. It then
// compares the file's bytes, the listing and the collected messages.
enum class Fault { FullDisk, ReadOnlyFolder };

class FailedWrites : public ::testing::Test {
protected:
    // The application must exist before the form in holder is made, and the bus must be started
    // before the link can open its path.
    void SetUp() override
    {
        testsupport::EnsureApplication();
        holder = std::make_unique<vcl::TForm>();
        ASSERT_TRUE(home.isValid());
        // Points SUNVANE_HOME at the temporary directory for the whole test; TearDown unsets it
        // again.
        qputenv("SUNVANE_HOME", home.path().toUtf8());
        for (const char* folder : {"profile", "ConfigLog", "DataLog", "SuperHero", "Monitor"})
            ASSERT_TRUE(QDir(home.path()).mkpath(folder));
        vcl::SetDialogService(&dialogs);
        std::string error;
        ASSERT_TRUE(bus.Start(&error)) << error;
        // Each settle waits until the simulated bus is idle, so scaled time cannot run past a
        // reply still in flight.
        time.settle = [this] { bus.WaitIdle(testsupport::kSettleMs); };
        vcl::SetTimeService(&time);
        bus.AddInverter(5, 9600);
        bus.SetHolding(5, 100, 1);
        bus.SetHolding(5, 101, 2);
        ASSERT_EQ(link.OpenCom(QString::fromStdString(bus.Path())), 0);
        link.SetBaudCode(1);
        link.SlaveId = 5;
        // The model lists A and B at registers 100 and 101, which inverter 5 was given as 1 and 2
        // above.
        testsupport::LayFile(home.filePath("profile/ConfigModel.csv"), "A,100,0\nB,101,0\n");
    }
    void TearDown() override
    {
        // Undoes SetUp in roughly reverse order, so no global service is left pointing at this
        // fixture's objects once they are destroyed.
        vcl::SetTimeService(nullptr);
        link.Com.Close();
        bus.Stop();
        vcl::SetDialogService(nullptr);
        qunsetenv("SUNVANE_HOME");
    }

public:
    QTemporaryDir home;
    ScriptedDialogs dialogs;
    // The ten tries of a data-log line, 2 s apart, take a moment here.
    testsupport::HookedScaledTime time{0.01};
    invsim::Bus bus;
    Modbus link;
    std::unique_ptr<vcl::TForm> holder;   // made once the application is there
    vcl::TForm& form() { return *holder; }
};

// One kind of file: where it lies, what stood there before (empty: no file) and the write,
// which returns whether it reported success and adds what it reported to `said`.
struct Kind {
    const char* file;
    QByteArray earlier;
    std::function<bool(FailedWrites&, const QString& path, QStringList& said)> write;
};

TEST_F(FailedWrites, KeepTheEarlierFileAndSayWhichAndWhy)
{
    // Moves the Group_Version panel onto page 0 at (3,3) with its height set to its tag; the
    // page-design write below captures this layout by reference.
    design::PanelStates layout = design::InitialPanelStates();
    design::PanelState& version = layout[static_cast<size_t>(design::GroupPanelIndex(u"Group_Version"))];
    version.height = version.tag;
    version.page = 0;
    version.left = version.top = 3;

    // The repair record appears twice, once new and once after a title line, and the data log once
    // as a new header and once as a row added to an existing file.
    const std::vector<Kind> kinds = {
        {"ConfigLog/Config_ID5.csv", "A,100,7\r\n",
         [](FailedWrites& t, const QString& path, QStringList& said) {
             QString problem;
             // The returned problem text may be empty; empty entries are dropped from `said`
             // before the comparison.
             const int r = files::DumpConfigModel(path, t.link, &problem);
             said << problem;
             return r == 0;
         }},
        {"DataLog/2020.3.9_001.csv", "",
         [](FailedWrites& t, const QString& path, QStringList& said) {
             QString error;
             const int r = files::WriteDataLogHeader(t.form(), path, &error);
             said << error;
             return r == 0;
         }},
        {"DataLog/2020.3.9_002.csv", ",ID,SN,Time,\r\n,5,??,9:5:30,\r\n",
         [](FailedWrites& t, const QString& path, QStringList& said) {
             QString error;
             const auto r = files::WriteDataLogRow(t.form(), path, 5, QTime(9, 5, 31), &error);
             said << error;
             return r == files::RowResult::Written;
         }},
        {"ConfigLog/OnSiteRepair.csv", "",
         [](FailedWrites& t, const QString& path, QStringList& said) {
             QString error;
             const int r = files::WriteOnSiteRepairRecord(t.form(), 3, path, t.link, &error);
             said << error;
             return r == 0;
         }},
        {"ConfigLog/OnSiteRepair.csv", files::RepairTitleLine() + " ,3P,??\r\n",
         [](FailedWrites& t, const QString& path, QStringList& said) {
             QString error;
             const int r = files::WriteOnSiteRepairRecord(t.form(), 3, path, t.link, &error);
             said << error;
             return r == 0;
         }},
        {"SuperHero/MonitorSet0.RQX", "[Version]\r\nHeight=40\r\n",
         [&layout](FailedWrites& t, const QString& path, QStringList& said) {
             // This write and the two other settings saves report through dialogs rather than an
             // error string, so the dialogs they showed are taken into `said`.
             const int r = design::SavePageDesign(path, layout, 0);
             said << t.dialogs.TakeShown();
             return r == 0;
         }},
        {"Monitor/MonitorSet.RQX", "[Write]\r\nPermission=1\r\n",
         [](FailedWrites& t, const QString& path, QStringList& said) {
             const int r = design::SaveMonitorSet(path, design::ModeSettings{}, 1);
             said << t.dialogs.TakeShown();
             return r == 0;
         }},
        {"KIV_Guide.pdf", "",
         [](FailedWrites&, const QString& path, QStringList& said) {
             QString error;
             const int r = design::WriteGuidePdf(path, &error);
             said << error;
             return r == 0;
         }},
        {"profile/PreviousSet.RQX", "[Language]\r\nSet=0\r\n",
         [](FailedWrites& t, const QString& path, QStringList& said) {
             design::PreviousSet p;
             p.languageIndex = 2;
             const int r = design::SavePreviousSet(path, p);
             said << t.dialogs.TakeShown();
             return r == 0;
         }},
    };

    for (const Fault fault : {Fault::FullDisk, Fault::ReadOnlyFolder}) {
        for (const Kind& kind : kinds) {
            const QString path = home.filePath(kind.file);
            const QString folder = QFileInfo(path).absolutePath();
            SCOPED_TRACE(std::string(fault == Fault::FullDisk ? "full disk: " : "read-only folder: ") + kind.file +
                         (kind.earlier.isEmpty() ? " (new)" : ""));
            // Each case starts from a known state: no file when `earlier` is empty, otherwise
            // exactly those bytes.
            QFile::remove(path);
            if (!kind.earlier.isEmpty())
                testsupport::LayFile(path, kind.earlier);
            // Hidden files are listed too, so a temporary file left beside the target would make
            // the later comparison fail.
            const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            // Drops any dialog left over from setup or an earlier case.
            dialogs.TakeShown();

            QStringList said;
            bool reportedDone = false;
            {
                // Three bytes more than the earlier file: a write gets part of the way.
                std::unique_ptr<testsupport::FileSizeLimit> full;
                std::unique_ptr<testsupport::ReadOnlyFolder> readOnly;
                // Example: the config dump's earlier file is 9 bytes, giving a limit of 12, while
                // a new file gets only 3 bytes before the write fails.
                if (fault == Fault::FullDisk)
                    full = std::make_unique<testsupport::FileSizeLimit>(static_cast<rlim_t>(kind.earlier.size() + 3));
                else
                    readOnly = std::make_unique<testsupport::ReadOnlyFolder>(folder);
                // The guards are destroyed at the end of this block, so the checks below read and
                // list the folder without the fault in place.
                reportedDone = kind.write(*this, path, said);
            }
            // A message shown after the guard ends still counts toward what the write reported.
            said << dialogs.TakeShown();
            said.removeAll(QString());

            EXPECT_FALSE(reportedDone);
            if (kind.earlier.isEmpty())
                EXPECT_FALSE(QFile::exists(path)) << "no part of a new file is left";
            else
                EXPECT_EQ(testsupport::FileBytes(path), kind.earlier);
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before) << "nothing left beside it";
            const QString cause = fault == Fault::FullDisk ? "File too large" : "the folder is read-only";
            // Exactly one message is expected, whichever way it was reported, built from the path
            // and the cause of this fault.
            EXPECT_EQ(said, QStringList{vcl::FileWriteError(path, cause)});
        }
    }
}

} // namespace
