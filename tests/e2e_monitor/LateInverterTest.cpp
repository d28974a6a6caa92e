// The main page and the settings dump of an inverter whose replies come late, always or now and
// then, on RS-485 and on Wi-Fi, through the real window and the simulator: every value it shows
// and every dump row is the inverter's own (or the page's placeholder, or "Error"), at any
// lateness and whatever answers its boot loader's product-ID request; one late in a rhythm
// fills its page, and most of its dump rows hold their values.
#include "MonitorFixture.h"

#include "files/FileText.h"
#include "files/RegisterDump.h"
#include "support/FileBytes.h"
#include "tools/invsim/TcpModule.h"
#include "vcl/Controls.h"
#include "wireless/WirelessSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <map>
#include <memory>

namespace {

using namespace monitortest;

enum class Via { Rs485, Wifi };

// What a row must still get through, besides showing and storing only the inverter's own values.
enum class Keeps {
    Own,          // nothing more
    EveryThird,   // the page fills; at least half the dump rows hold their values
    Rhythm,       // late in a fixed rhythm: the page fills, the scale factors are read, and at
                  // least three quarters of the dump rows hold their values
    Every,        // answers every request in time: the page fills and every dump row is read
};

struct Row {
    const char* name;
    Via via;
    const char* faults;   // the simulator's --fault texts, blank-separated
    Keeps keeps;
};

const Row kRows[] = {
    // RS-485, the lateness of the last rounds: below, near and past each wait and settle.
    {"Always1450", Via::Rs485, "delay:1450", Keeps::Own},
    {"Always1500", Via::Rs485, "delay:1500", Keeps::Own},
    {"Always1600", Via::Rs485, "delay:1600", Keeps::Own},
    {"Always3000", Via::Rs485, "delay:3000", Keeps::Own},
    {"Every3rd450", Via::Rs485, "delay:450%3", Keeps::EveryThird},
    // In a fixed rhythm: the same reads fall on the late slot every cycle, unless a missed read
    // is asked again.
    {"Every2nd1500", Via::Rs485, "delay:1500%2", Keeps::Rhythm},
    {"Every3rd1500", Via::Rs485, "delay:1500%3", Keeps::Rhythm},
    // Later than the first settle waits, within what it learns.
    {"Every3rd3500", Via::Rs485, "delay:3500%3", Keeps::Rhythm},
    // A board that answers the product-ID request at once, ahead of late data.
    {"IdFirstEvery2nd1800", Via::Rs485, "idfirst delay:1800%2", Keeps::Rhythm},
    {"IdFirstRandom0To2500", Via::Rs485, "idfirst delay:0:2500", Keeps::Own},
    // A found inverter that never answers the product-ID request.
    {"NoIdEvery3rd2000", Via::Rs485, "noid delay:2000%3", Keeps::EveryThird},
    // Another device's whole answer inside the asked inverter's wait, then its own 1.5 s late.
    {"OtherFirstEvery3rd", Via::Rs485, "otherfirst:2:1500%3", Keeps::EveryThird},
    // Later than the learned settle can reach.
    {"Every3rd5000", Via::Rs485, "delay:5000%3", Keeps::Own},
    // Wi-Fi: past the 6 s wait, the late reply handed to the connection that asked (closed by
    // then) or to the newest one.
    {"WifiEvery3rd6500", Via::Wifi, "delay:6500%3", Keeps::EveryThird},
    {"WifiBridgeEvery3rd6500", Via::Wifi, "bridge delay:6500%3", Keeps::EveryThird},
    // An inverter that works on one request at a time (100 or 150 ms each) and sends an answer
    // once more 800 ms later: the next read is answered late, after the copy, which falls in
    // that read's settle. Then copies and lateness at random.
    {"CopyInSettleWork100", Via::Rs485, "repeat:800%3 delay:100", Keeps::EveryThird},
    {"CopyInSettleWork150", Via::Rs485, "repeat:800%3 delay:150", Keeps::EveryThird},
    {"CopiesAndLatenessAtRandom", Via::Rs485, "repeat:500:4000%4 delay:0:2500%3 delay:100:150", Keeps::Own},
    // A module that ends each connection once it has answered on it, in time or now and then late.
    {"WifiOneShot", Via::Wifi, "oneshot", Keeps::Every},
    {"WifiOneShotEvery3rd6500", Via::Wifi, "oneshot delay:6500%3", Keeps::EveryThird},
    // An RS-485 adapter that sends every request back at once, ahead of the answer: in time, and
    // late in a rhythm (the fences come back as well).
    {"EchoingAdapter", Via::Rs485, "echo", Keeps::Every},
    {"EchoingAdapterEvery2nd1500", Via::Rs485, "echo delay:1500%2", Keeps::Rhythm},
    // One that echoes only every third request (its direction switched by timing): a write's
    // copy alone may be the inverter's answer.
    {"EchoingAdapterEvery3rdRequest", Via::Rs485, "echo:3", Keeps::Every},
    // A line that puts a byte of noise after every reply and every echo (an adapter whose driver
    // turns around), or a module that passes one on after every answer: each answer is taken, at
    // the cost of an inverter in time, and the log tells the noise once.
    {"NoiseAfterEveryReply", Via::Rs485, "glitch:0", Keeps::Every},
    {"EchoingAdapterNoiseAfterEveryReplyAndEcho", Via::Rs485, "echo glitch:255", Keeps::Every},
    {"WifiNoiseAfterEveryAnswer", Via::Wifi, "glitch:255", Keeps::Every},
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// The window on the "Monitor" folder with the demonstration inverter on a simulated bus or
// behind a simulated Wi-Fi module, both counting their delays on the program's own time, which
// runs fifty times faster than real time.
class LateInverterWindow : public MonitorHomeWindow, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        MonitorHomeWindow::SetUp();
        if (HasFatalFailure())
            return;
        vcl::SetTimeService(&time);
        std::string error;
        if (GetParam().via == Via::Rs485) {
            ASSERT_TRUE(bus.Start(&error)) << error;
            bus.SetClock([this] { return time.ProgramUs(); });
            time.settle = [this] { bus.WaitIdle(testsupport::kSettleMs); };
            bus.With(1, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
        } else {
            ASSERT_TRUE(module.Start(0, &error)) << error;
            module.SetClock([this] { return time.ProgramUs(); });
            time.settle = [this] { module.WaitIdle(testsupport::kSettleMs); };
            module.With([](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
            address = std::make_unique<wireless::WifiAddressScope>(wireless::Loopback(module.Port()));
        }
        OpenWindow();
    }
    void TearDown() override
    {
        time.settle = nullptr;
        window.reset();
        bus.Stop();
        module.Stop();
        address.reset();
        MonitorHomeWindow::TearDown();
    }
    // The link opened as the open button does it, without the loop (single cycles).
    void Open()
    {
        driver->PickText("Combo_SelectMode", "Monitor");
        TForm_Main& w = *window;
        w.Link.ResetLinkCounters();
        w.Link.ClearStop();
        if (GetParam().via == Via::Rs485) {
            driver->MouseDown("Radio_ComRS485");
            ASSERT_EQ(w.Link.OpenCom(QString::fromStdString(bus.Path())), 0);
            w.Link.LinkType = LinkRs485;
            w.ExeSelectInv(0);
            ASSERT_EQ(w.Link.SlaveId, 1);
            w.Link.IdFound[1] = 1;   // in the found list, as an earlier scan left it
        } else {
            driver->MouseDown("Radio_ComWifi");
            w.Link.LinkType = LinkWifi;
            w.Link.SlaveId = 255;
            w.Link.ForgetLateReplies();
        }
        w.StopRequest = 0;
        w.PollCycleCount = 0;
        w.ScaleFactorsKnown = false;
        w.OpenPort->SetEnabled(false);
        w.ClosePort->SetEnabled(true);
    }
    void AddFault(const invsim::Fault& f)
    {
        if (GetParam().via == Via::Rs485)
            bus.AddFault(1, f);
        else
            module.AddFault(f);
    }
    void ClearFaults()
    {
        if (GetParam().via == Via::Rs485)
            bus.ClearFaults(1);
        else
            module.ClearFaults();
    }
    void SetHolding(int reg, std::uint16_t v)
    {
        if (GetParam().via == Via::Rs485)
            bus.SetHolding(1, reg, v);
        else
            module.SetHolding(reg, v);
    }
    // Every label of the window that is shown, by name: its text.
    std::map<QString, QString> Labels() const
    {
        std::map<QString, QString> shown;
        for (int i = 0; i < window->ComponentCount(); ++i)
            if (auto* label = dynamic_cast<vcl::TLabel*>(window->Components(i)); label && !label->Name().isEmpty())
                shown[label->Name()] = label->Caption();
        return shown;
    }

    testsupport::HookedScaledTime time{0.02};
    invsim::Bus bus;
    invsim::TcpModule module{255};
    std::unique_ptr<wireless::WifiAddressScope> address;
};

TEST_P(LateInverterWindow, ShowsAndDumpsOnlyItsOwnValues)
{
    const Row& row = GetParam();
    Open();
    if (HasFatalFailure())
        return;
    TForm_Main& w = *window;
    // What the page shows of the inverter answering in time (the demonstration inverter's values
    // hold still while nothing but the polls runs).
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(w.PollCycle(), 0);
    const std::map<QString, QString> own = Labels();
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_EQ(Labels(), own) << "the page does not hold still without faults";
    // In time, nothing but the readers' own requests went out, and none of them has a fence's
    // function and count (the fence's answer is known by them).
    for (const auto& f : row.via == Via::Rs485 ? bus.Frames() : module.Frames())
        for (const Modbus::Fence& fence : Modbus::kInverterFences)
            EXPECT_FALSE(f.bytes.size() == 8 && f.bytes[1] == fence.fc && (f.bytes[4] << 8 | f.bytes[5]) == fence.count)
                << invsim::HexText(f.bytes, " ");
    // The values the polls write afresh each cycle: blanked, they come back.
    const auto blank = [&](const QStringList& names) {
        for (const QString& name : names)
            dynamic_cast<vcl::TLabel*>(w.FindComponent(name))->SetCaption(QString());
    };
    QStringList shown;
    for (const auto& [name, text] : own)
        if (name.startsWith("Label_") && text.contains(QRegularExpression("[0-9]")))
            shown << name;
    blank(shown);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(w.PollCycle(), 0);
    QStringList values;
    for (const QString& name : shown)
        if (driver->Text(name) == own.at(name))
            values << name;
    ASSERT_GT(values.size(), 20);

    // The shipped register list, each register holding a value of its own.
    std::vector<QString> listRows;
    ASSERT_TRUE(files::ReadRows(home.path() + "/profile/ConfigModel.csv", listRows));
    std::map<int, int> held;
    for (const QString& line : listRows) {
        const QStringList f = files::SplitDelimited(line);
        const int reg = f.size() == 3 ? f[1].toInt() : 0;
        if (reg >= 1) {
            held[reg] = 30000 + 7 * static_cast<int>(held.size());
            SetHolding(reg, static_cast<std::uint16_t>(held[reg]));
        }
    }
    ASSERT_GE(held.size(), 30u);

    // The page as a fresh window shows it: nothing read yet, the scale factors unknown.
    blank(values);
    w.ScaleFactorsKnown = false;
    for (const QString& text : QString::fromLatin1(row.faults).split(' ', Qt::SkipEmptyParts)) {
        invsim::Fault fault;
        ASSERT_TRUE(invsim::ParseFault(text.toStdString(), fault)) << text.toStdString();
        AddFault(fault);
    }
    for (int cycle = 0; cycle < 4; ++cycle) {
        ASSERT_EQ(w.PollCycle(), 0);
        for (const QString& name : values) {
            const QString text = driver->Text(name);
            // A reader's own placeholder ("??", "." ...) carries no number.
            EXPECT_TRUE(text == own.at(name) || !text.contains(QRegularExpression("[0-9]")))
                << name.toStdString() << " shows \"" << text.toStdString() << "\", its own is \""
                << own.at(name).toStdString() << "\" (cycle " << cycle << ")";
        }
    }
    const bool noisy = QString::fromLatin1(row.faults).contains("glitch");
    if (noisy) {
        // No fence and nothing refused: the polls cost what they cost an inverter in time.
        for (const auto& f : row.via == Via::Rs485 ? bus.Frames() : module.Frames())
            for (const Modbus::Fence& fence : Modbus::kInverterFences)
                EXPECT_FALSE(f.bytes.size() == 8 && f.bytes[1] == fence.fc && (f.bytes[4] << 8 | f.bytes[5]) == fence.count)
                    << invsim::HexText(f.bytes, " ");
        EXPECT_FALSE(w.StatusText(6).contains("refuses")) << w.StatusText(6).toStdString();
    }
    if (row.keeps != Keeps::Own) {
        QStringList empty;
        for (const QString& name : values)
            if (driver->Text(name) != own.at(name))
                empty << name;
        EXPECT_TRUE(empty.isEmpty()) << "not filled: " << empty.join(", ").toStdString();
    }
    if (row.keeps == Keeps::Rhythm || row.keeps == Keeps::Every) {
        EXPECT_TRUE(w.ScaleFactorsKnown) << "the scale factors were never read";
    }
    if (QString::fromLatin1(row.faults).startsWith("echo")) {
        // The port's panel keeps its state; the note is whole in the log, once.
        EXPECT_EQ(w.StatusText(4), "COM Open");
        EXPECT_EQ(driver->Lines("List_Event").filter("the RS-485 adapter echoes what is sent: its echo is skipped").size(), 1)
            << driver->Lines("List_Event").join(" | ").toStdString();
        const QByteArray dir = qgetenv("SUNVANE_SCREENSHOTS");
        if (!dir.isEmpty())
            w.Handle()->grab().save(QString::fromUtf8(dir) + u'/' + QLatin1String(row.name) + QStringLiteral(".png"));
    }

    // The settings dump under the same faults: each row its register's own value or "Error".
    QString path;
    files::ConfigLogFileName(path, w.Link.SlaveId);
    QFile::remove(path);
    files::DumpConfigModel(path, w.Link);
    int kept = 0;
    if (QFile::exists(path)) {
        const QStringList rows = QString::fromStdString(testsupport::FileString(path)).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(rows.size(), static_cast<qsizetype>(listRows.size()));
        for (const QString& line : rows) {
            const QStringList f = line.split(',');
            ASSERT_EQ(f.size(), 3) << line.toStdString();
            const auto it = held.find(f[1].toInt());
            if (it == held.end())
                continue;
            EXPECT_TRUE(f[2] == "Error" || f[2].toInt() == it->second)
                << line.toStdString() << " (its own value: " << it->second << ")";
            kept += f[2] != "Error";
        }
    }
    const int registers = static_cast<int>(held.size());
    if (row.keeps == Keeps::EveryThird) {
        EXPECT_GE(2 * kept, registers) << kept << " of " << registers << " dump rows kept";
    } else if (row.keeps == Keeps::Rhythm) {
        EXPECT_GE(4 * kept, 3 * registers) << kept << " of " << registers << " dump rows kept";
    } else if (row.keeps == Keeps::Every) {
        EXPECT_EQ(kept, registers) << kept << " of " << registers << " dump rows kept";
    }
    if (noisy) {
        const QStringList log = driver->Lines("List_Event");
        const QString id = QString::number(w.Link.SlaveId);
        EXPECT_EQ(log.filter("ID " + id + ": line noise after its replies: ").size(), 1) << log.join(" | ").toStdString();
        EXPECT_TRUE(log.filter("more came after its reply").isEmpty()) << log.join(" | ").toStdString();
        EXPECT_GT(w.Link.NoiseBytes, 0);
    }

    // In time again: the page comes back whole.
    ClearFaults();
    for (int cycle = 0; cycle < 2; ++cycle)
        ASSERT_EQ(w.PollCycle(), 0);
    for (const QString& name : values)
        EXPECT_EQ(driver->Text(name), own.at(name)) << name.toStdString() << " after the inverter answered in time again";
}

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Table, LateInverterWindow, ::testing::ValuesIn(kRows), RowName);

} // namespace
