// A click posts its command, and the command runs at the end of the polling cycle. The user may
// choose another target in between: "Broadcast", another inverter, or "Single" again. The post
// keeps the target of its click: when the target changed before its turn, no inverter gets any
// of it and the window says why; with the target unchanged it goes where it was clicked for.
// Three inverters on one bus (IDs 1, 3 and 12), ID 3 shown; the second click comes after the
// post and before the cycle whose end runs it. The mailbox holds one post: a second command
// clicked before the first one's turn is refused with the first one's name, and the first goes as
// clicked. The commands that walk every inverter found go whatever is chosen after their click.
#include "CommandsWindow.h"

#include "vcl/IniFile.h"

#include <QFile>
#include <map>

namespace {

using namespace monitortest;
using namespace commandstest;

constexpr int kIds[] = {1, 3, 12};
constexpr int kShown = 3;
constexpr int kAlarmWord = 52748;   // relay 1's alarm classes
constexpr int kConstVolt = 825;
constexpr int kConstVoltOn = 1024;
constexpr int kConstVoltValue = 829;
constexpr std::uint16_t kSeeded = 0x1111;

enum class Then { Nothing, Broadcast, OtherInverter, Single };

struct Row {
    const char* post;
    bool underBroadcast;             // "Broadcast" chosen at the click, else "Single"
    Then then;                       // chosen after the click, before the post's turn
    std::vector<int> regs;           // every register the command writes
    std::map<int, int> written = {}; // when it goes: what each inverter it goes to is sent
    const char* second = nullptr;    // clicked after the post, before its turn: refused
    std::vector<int> secondRegs = {};   // every register the second command would write
};

// The post's name in the window's words.
const char* NameOf(const char* post)
{
    const std::string p = post;
    return p == "relay class"            ? "Multi-function Relay > Alarm Classes > Error"
           : p == "grid unlock"          ? "Status > Grid Lock > Grid unlock"
           : p == "battery set"          ? "BT Ctrl > T1 Set"
           : p == "constant voltage off" ? "Status > Const. Voltage > ON"
           : p == "scan"                 ? "Scan ID"
           : p == "dump"                 ? "Grid Setting > Save Setting"
           : p == "upload"               ? "Grid Setting > Load File & Execute"
                                         : "Status > Voltage";
}

// The commands that walk every inverter found.
bool Walks(const char* post)
{
    return std::string(post) == "dump" || std::string(post) == "upload";
}

class RetargetedPosts : public CommandsWindow {
protected:
    void ShowPanel(const char* name)
    {
        vcl::TPanel* p = window->GroupPanel(QString::fromLatin1(name));
        p->SetParent(window->ScrollPages[0]);
        p->SetHeight(p->Tag());
        p->SetVisible(true);
    }
    void Seed()
    {
        for (int id : kIds) {
            for (int reg : {25411, 48384, 25635, 25636, kConstVoltValue, 824})
                bus.SetHolding(id, reg, kSeeded);
            // Each inverter's own alarm classes: another's word would change them.
            bus.SetHolding(id, kAlarmWord, id == 1 ? 0x0002 : id == 3 ? 0x0004 : 0x0006);
            bus.SetHolding(id, kConstVolt, id == kShown ? kConstVoltOn : 0);
        }
    }
    void Post(const char* what)
    {
        const QString post = QString::fromLatin1(what);
        if (post == "relay class")
            driver->MouseDown("Check_Relay1AllError");
        else if (post == "grid unlock")
            driver->Click("Btn_Unlock");
        else if (post == "battery set") {
            driver->ScrollTop("List_BTC_T1StartHour", 9);
            driver->ScrollTop("List_BTC_T1StopHour", 16);
            driver->Click("Btn_BTChargeT1Set");
        } else if (post == "constant voltage off")
            driver->MouseDown("Check_ConstVolt");
        else if (post == "scan")
            driver->Click("Btn_ScanID");
        else if (post == "dump" || post == "upload") {
            // The access code is asked at the click once, the file at the command's turn.
            dialogs.answers.push_back("4780");
            driver->Click(post == "dump" ? "Image_SaveGridSet" : "Image_OpenGridSet");
            dialogs.answers.clear();
            dialogs.files.clear();
            if (post == "upload" && window->Link.CommandCode == CmdLoadGridSettings)
                dialogs.files.push_back(uploadFile);
        } else
            driver->Enter("Edit_ConstVolt", "230.5");
    }
    QString uploadFile;
    std::optional<std::uint16_t> Held(int id, int reg) { return bus.Holding(id, reg); }
    // The inverter was sent that value for that register (it may act on it and hold another).
    bool Wrote(int id, int reg, int value) const
    {
        for (const Write& w : Writes())
            if (w.id == id && w.reg == reg && w.value == value)
                return true;
        return false;
    }
    // Writes (function 5 or 6) of any of `regs` that reached `id`.
    int WritesTo(int id, const std::vector<int>& regs) const
    {
        int n = 0;
        for (const Write& w : Writes())
            n += w.id == id && std::find(regs.begin(), regs.end(), w.reg) != regs.end();
        return n;
    }
};

QString Dropped(const char* post, const char* chosen)
{
    return QStringLiteral("Not sent: \"%1\", as %2 was chosen after the click, before the command's turn. "
                          "Please give the command again.")
        .arg(QLatin1String(NameOf(post)), QLatin1String(chosen));
}

QString Refused(const char* waiting)
{
    return QStringLiteral("Not taken: \"%1\" is still waiting for its turn, and goes as it was clicked. "
                          "Please give this command again once it has gone.")
        .arg(QLatin1String(NameOf(waiting)));
}

// The table's rows fall into four groups, each a test of its own so that they run side by side:
// the target kept, the target changed before the post's turn, a second click refused, and the
// commands that walk every inverter found.
enum class PostRows { TargetKept, TargetChanged, SecondClick, Walks };
const char* const kPostRowsNames[] = {"TargetKept", "TargetChanged", "SecondClick", "Walks"};

PostRows PostRowsOf(const Row& r)
{
    if (Walks(r.post))
        return PostRows::Walks;
    if (r.second)
        return PostRows::SecondClick;
    return r.then == Then::Nothing ? PostRows::TargetKept : PostRows::TargetChanged;
}

class RetargetedPostRows : public RetargetedPosts, public ::testing::WithParamInterface<PostRows> {};

TEST_P(RetargetedPostRows, APostGoesOnlyToTheTargetOfItsClick)
{
    Prepare();
    for (const char* panel : {"Group_Status", "Group_BT_CTRL", "Group_RelayFunction1"})
        ShowPanel(panel);
    window->StatusLabels.Status.ConstVoltPart->SetVisible(true);
    OpenWithThreeFound();
    TForm_Main& w = *window;
    uploadFile = home.path() + "/upload.csv";
    {
        QFile file(uploadFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Vac_High_Off,33552,2655\r\n");
    }

    const std::vector<int> relay = {kAlarmWord}, unlock = {25411, 48384}, battery = {25635, 25636},
                           constVolt = {824, kConstVolt}, entry = {kConstVoltValue}, upload = {33552};
    const Row rows[] = {
        // The target unchanged: the post goes where it was clicked for (the rows below would
        // pass for a click that posts nothing).
        {"relay class", false, Then::Nothing, relay, {{kAlarmWord, 0x0005}}},
        {"grid unlock", false, Then::Nothing, unlock, {{25411, 1}, {48384, 1}}},
        {"battery set", false, Then::Nothing, battery, {{25635, 900}, {25636, 1600}}},
        {"constant voltage off", false, Then::Nothing, constVolt, {{kConstVolt, 0xFFFF}}},
        {"an entry", false, Then::Nothing, entry, {{kConstVoltValue, 2305}}},
        {"an entry", true, Then::Nothing, entry, {{kConstVoltValue, 2305}}},
        // "Broadcast" chosen before the post's turn.
        {"relay class", false, Then::Broadcast, relay},
        {"grid unlock", false, Then::Broadcast, unlock},
        {"battery set", false, Then::Broadcast, battery},
        {"constant voltage off", false, Then::Broadcast, constVolt},
        {"an entry", false, Then::Broadcast, entry},
        // Another inverter double-clicked.
        {"relay class", false, Then::OtherInverter, relay},
        {"grid unlock", false, Then::OtherInverter, unlock},
        {"battery set", false, Then::OtherInverter, battery},
        {"constant voltage off", false, Then::OtherInverter, constVolt},
        {"an entry", false, Then::OtherInverter, entry},
        {"an entry", true, Then::OtherInverter, entry},
        // Posted for every inverter, then "Single" chosen: not for the inverter shown alone.
        {"an entry", true, Then::Single, entry},
        // A second click before the post's turn: refused, and the post goes as clicked.
        {"grid unlock", false, Then::Nothing, unlock, {{25411, 1}, {48384, 1}}, "an entry", entry},
        {"an entry", false, Then::Nothing, entry, {{kConstVoltValue, 2305}}, "scan"},
        {"an entry", true, Then::Nothing, entry, {{kConstVoltValue, 2305}}, "grid unlock", unlock},
        {"battery set", false, Then::Nothing, battery, {{25635, 900}, {25636, 1600}}, "relay class", relay},
        {"constant voltage off", false, Then::Nothing, constVolt, {{kConstVolt, 0xFFFF}}, "dump"},
        {"relay class", false, Then::Nothing, relay, {{kAlarmWord, 0x0005}}, "upload", upload},
        // The dump and the upload walk every inverter found, whatever is chosen after the click.
        {"dump", false, Then::Broadcast, {}},
        {"dump", false, Then::OtherInverter, {}},
        {"upload", false, Then::Broadcast, upload, {{33552, 2655}}},
        {"upload", true, Then::Single, upload, {{33552, 2655}}},
        {"upload", false, Then::OtherInverter, upload, {{33552, 2655}}},
        {"upload", false, Then::Nothing, upload, {{33552, 2655}}, "an entry", entry},
    };
    int ran = 0;
    for (const Row& r : rows) {
        if (PostRowsOf(r) != GetParam())
            continue;
        ++ran;
        SCOPED_TRACE(std::string(r.post) + (r.underBroadcast ? " under Broadcast" : "") + ", then " +
                     std::to_string(static_cast<int>(r.then)) + (r.second ? std::string(", then ") + r.second : ""));
        Seed();
        for (int id : kIds) {
            bus.SetHolding(id, 33552, kSeeded);
            QFile::remove(home.path() + QStringLiteral("/ConfigLog/Config_ID%1.csv").arg(id));
        }
        driver->MouseDown(r.underBroadcast ? "Radio_CmdBroadcast" : "Radio_SendSingle");
        driver->DblClickNode("TreeView", "ID:003");
        // Two cycles: ID 3's factors, constant voltage and alarm word on the window.
        ASSERT_EQ(w.PollCycle(), 0);
        ASSERT_EQ(w.PollCycle(), 0);
        ASSERT_EQ(w.Link.SlaveId, kShown);
        dialogs.TakeShown();
        bus.ClearFrames();
        std::map<int, std::optional<std::uint16_t>> before[std::size(kIds)];
        for (size_t i = 0; i < std::size(kIds); ++i)
            for (int reg : r.regs)
                before[i][reg] = Held(kIds[i], reg);

        Post(r.post);
        const std::int32_t posted = w.Link.CommandCode;
        ASSERT_NE(posted, 0) << "the click posted nothing";
        ASSERT_TRUE(dialogs.TakeShown().isEmpty());
        if (r.second) {
            Post(r.second);
            EXPECT_EQ(dialogs.TakeShown(), QStringList{Refused(r.post)});
            EXPECT_EQ(w.Link.CommandCode, posted);
            // A refused entry keeps what was typed.
            if (std::string(r.second) == "an entry") {
                EXPECT_EQ(driver->Text("Edit_ConstVolt"), "230.5");
            }
        }
        switch (r.then) {
        case Then::Nothing: break;
        case Then::Broadcast: driver->MouseDown("Radio_CmdBroadcast"); break;
        case Then::OtherInverter: driver->DblClickNode("TreeView", "ID:001"); break;
        case Then::Single: driver->MouseDown("Radio_SendSingle"); break;
        }
        // The post's turn comes at the end of this cycle.
        ASSERT_EQ(w.PollCycle(), 0);
        EXPECT_EQ(w.Link.CommandCode, 0);

        const QStringList shown = dialogs.TakeShown();
        if (Walks(r.post)) {
            EXPECT_EQ(shown, QStringList{"Done"});
        } else {
            switch (r.then) {
            case Then::Nothing: EXPECT_EQ(shown, QStringList{}); break;
            case Then::Broadcast: EXPECT_EQ(shown, QStringList{Dropped(r.post, "\"Broadcast\"")}); break;
            case Then::OtherInverter: EXPECT_EQ(shown, QStringList{Dropped(r.post, "another inverter")}); break;
            case Then::Single: EXPECT_EQ(shown, QStringList{Dropped(r.post, "\"Single\"")}); break;
            }
        }
        for (size_t i = 0; i < std::size(kIds); ++i) {
            const int id = kIds[i];
            if (r.second) {
                EXPECT_EQ(WritesTo(id, r.secondRegs), 0) << "the refused click reached ID " << id;
            }
            if (std::string(r.post) == "dump") {
                EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/ConfigLog/Config_ID%1.csv").arg(id)))
                    << "ID " << id << " was not dumped";
            }
            const bool target = Walks(r.post) || (r.then == Then::Nothing && (r.underBroadcast || id == kShown));
            if (!target) {
                EXPECT_EQ(WritesTo(id, r.regs), 0) << "a write reached ID " << id;
            }
            for (int reg : r.regs) {
                const auto it = r.written.find(reg);
                if (target && it != r.written.end()) {
                    EXPECT_TRUE(Wrote(id, reg, it->second)) << "ID " << id << " register " << reg;
                } else if (!target) {
                    EXPECT_EQ(Held(id, reg), before[i][reg]) << "ID " << id << " register " << reg;
                }
            }
        }
    }
    EXPECT_GT(ran, 0) << "no row of this group";
}

INSTANTIATE_TEST_SUITE_P(Rows, RetargetedPostRows,
                         ::testing::Values(PostRows::TargetKept, PostRows::TargetChanged, PostRows::SecondClick, PostRows::Walks),
                         [](const ::testing::TestParamInfo<PostRows>& info) { return std::string(kPostRowsNames[static_cast<int>(info.param)]); });

// In German and French the words name the post and the choices as the window shows them: a
// second click refused while the post waits, the post dropped for "Broadcast" chosen after its
// click, a command for the inverter shown alone refused under "Broadcast", a click refused
// while an operation holds the link, and an entry outside its range.
TEST_F(RetargetedPosts, TheWordsAreInTheWindowsLanguage)
{
    struct Case {
        int language;
        const char* refused;
        const char* dropped;
        const char* shownOnly;
        const char* held;
        const char* range;
    };
    const Case cases[] = {
        {1, R"(Nicht angenommen: "Status > Spannung" wartet noch, bis es an der Reihe ist, und wird so gesendet, wie es geklickt wurde. )"
            R"(Bitte diesen Befehl erneut geben, sobald er gesendet ist.)",
         R"(Nicht gesendet: "Status > Spannung", da nach dem Klick, bevor der Befehl an der Reihe war, "An alle" gewählt wurde. )"
         R"(Bitte den Befehl erneut geben.)",
         R"(Nicht gesendet: dieser Befehl geht nur an den angezeigten Wechselrichter, und "An alle" ist gewählt. )"
         R"(Wählen Sie "Einzeln", um ihn zu senden.)",
         "Bitte warten: die Energieübertragung läuft noch", "Bitte 0~6553.5 eingeben"},
        {2, R"(Non pris en compte : "État > Tension" attend encore son tour et partira tel qu'il a été cliqué. )"
            R"(Veuillez redonner cette commande une fois qu'elle est partie.)",
         R"(Non envoyé : "État > Tension", car "Tous" a été choisi après le clic, avant le tour de la commande. )"
         R"(Veuillez redonner la commande.)",
         R"(Non envoyé : cette commande ne va qu'à l'onduleur affiché, et "Tous" est choisi. Choisissez "Unique" pour l'envoyer.)",
         "Veuillez patienter : le transfert d'énergie est en cours", "Veuillez saisir 0~6553.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        window.reset();
        vcl::TIniFile(home.path() + "/profile/PreviousSet.RQX").WriteInteger("Language", "Set", c.language);
        OpenWindow();
        Prepare();
        ShowPanel("Group_Status");
        window->StatusLabels.Status.ConstVoltPart->SetVisible(true);
        OpenWithThreeFound();
        TForm_Main& w = *window;
        Seed();
        driver->MouseDown("Radio_SendSingle");
        driver->DblClickNode("TreeView", "ID:003");
        ASSERT_EQ(w.PollCycle(), 0);
        ASSERT_EQ(w.PollCycle(), 0);
        dialogs.TakeShown();
        bus.ClearFrames();

        Post("an entry");
        ASSERT_NE(w.Link.CommandCode, 0);
        Post("grid unlock");
        EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8(c.refused)});
        driver->MouseDown("Radio_CmdBroadcast");
        ASSERT_EQ(w.PollCycle(), 0);
        EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8(c.dropped)});
        driver->MouseDown("Check_ConstVolt");
        EXPECT_EQ(w.Link.CommandCode, 0);
        EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8(c.shownOnly)});
        {
            const LinkHold hold(w.Link, LinkWork::Transfer);
            driver->Click("Image_SyncClock");
        }
        EXPECT_EQ(w.Link.CommandCode, 0);
        EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8(c.held)});
        driver->MouseDown("Radio_SendSingle");
        driver->Enter("Edit_ConstVolt", "-1");
        EXPECT_EQ(w.Link.CommandCode, 0);
        EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8(c.range)});
        for (int id : kIds)
            EXPECT_EQ(WritesTo(id, {kConstVoltValue, kConstVolt, 25411, 48384}), 0) << "ID " << id;
        w.Link.Com.Close();
    }
}

// In the running loop: an entry, then "Scan ID" before the entry's turn. The scan is refused with
// the entry's name and the entry goes to the inverter shown; no scan runs.
TEST_F(RetargetedPosts, AScanClickedBeforeAnEntrysTurnIsRefusedAndTheEntryGoes)
{
    Prepare();
    ShowPanel("Group_Status");
    window->StatusLabels.Status.ConstVoltPart->SetVisible(true);
    TForm_Main& w = *window;
    bus.SetHolding(1, kConstVoltValue, kSeeded);
    int stage = 0;
    int mark = 0;
    QStringList refusal;
    std::int32_t waiting = 0;
    clock.start();
    fast.hook = [&] {
        if (Overdue(testsupport::kWaitMs))
            return;
        if (stage == 0 && w.PollCycleCount >= 1) {
            bus.ClearFrames();
            dialogs.TakeShown();
            driver->Enter("Edit_ConstVolt", "230.5");
            driver->Click("Btn_ScanID");
            refusal = dialogs.TakeShown();
            waiting = w.Link.CommandCode;
            mark = w.PollCycleCount;
            stage = 1;
        } else if (stage == 1 && w.Link.CommandCode == 0 && w.PollCycleCount >= mark + 1) {
            driver->Click("ClosePort");
            stage = 2;
        }
    };
    driver->Click("OpenPort");
    fast.hook = nullptr;
    ASSERT_EQ(stage, 2);
    EXPECT_EQ(refusal, QStringList{Refused("an entry")});
    EXPECT_EQ(waiting, CmdWriteRegister);
    EXPECT_TRUE(Wrote(1, kConstVoltValue, 2305));
    int toOthers = 0;
    for (const auto& f : bus.Frames())
        toOthers += f.bytes[0] != 1;
    EXPECT_EQ(toOthers, 0) << "a scan asked other IDs";
    EXPECT_EQ(driver->TreeItems().mid(1), QStringList{"ID:001"});
}

} // namespace
