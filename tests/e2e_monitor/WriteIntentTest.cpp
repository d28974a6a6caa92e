// Writes only the engineer meant, on the real program driven through its remote user driver
// against the simulated demonstration inverter: the mouse wheel over a chooser scrolls the page
// and writes nothing; values and entries use the inverter's own scale factors from the first
// cycle on, whichever panels the mode shows; a click whose command never runs gives back what
// it took; the header's buttons ask for a link first.
#include "MonitorFixture.h"

#include "support/ProgramFolder.h"
#include "support/RemoteProgram.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

using namespace monitortest;

// The dry-contact end's question after what happened, one function a line.
const QString kWhichFunction = "Which function does relay 1 get back?\n0: Disable\n1: Fault/Error/Warning\n2: Power Production\n"
                               "3: External Load Control\n4: Control External Fans";

QStringList Dialogs(testsupport::RemoteProgram& run)
{
    QStringList items;
    for (const auto& v : run.Ask("dialogs")["items"].toArray())
        items << v.toString();
    return items;
}

// The writes (function 5, 6 or 16) on the inverter's frame log, but those that are part of a
// reader's read: the page select of register 800 or 801 and the unlock of register 832. The
// STX requests of a reader (0x02 ... 0x03) are no Modbus frames.
QStringList WriteFrames(const invsim::Bus& bus)
{
    QStringList writes;
    for (const auto& f : bus.Frames()) {
        if (f.bytes.size() < 6 || (f.bytes[1] != 5 && f.bytes[1] != 6 && f.bytes[1] != 16))
            continue;
        if (f.bytes.size() == 9 && f.bytes[0] == 0x02 && f.bytes[8] == 0x03)
            continue;
        const int reg = (f.bytes[2] << 8 | f.bytes[3]) + 1;
        if (reg != 800 && reg != 801 && reg != 832)
            writes << QStringLiteral("%1 := %2").arg(reg).arg(f.bytes[4] << 8 | f.bytes[5]);
    }
    return writes;
}

// The scroll box (page) that holds a control.
QString PageOf(testsupport::RemoteProgram& run, const QString& name)
{
    QString at = name;
    for (int depth = 0; depth < 10 && !at.isEmpty(); ++depth) {
        if (at.startsWith("Scroll_Page"))
            return at;
        at = run.Ask("get " + at)["parent"].toString();
    }
    return QString();
}

void OpenMode(testsupport::RemoteProgram& run, const invsim::Bus& bus, const QString& mode)
{
    ASSERT_TRUE(run.Do("pickt Combo_SelectMode " + mode));
    ASSERT_TRUE(run.Do("mousedown Radio_ComRS485"));
    ASSERT_TRUE(run.Do("text Combo_COM " + QString::fromStdString(bus.Path())));
    ASSERT_TRUE(run.Do("click OpenPort"));
}

// One notch of the wheel over each chooser (a combo box or a radio button): no frame is
// written, the choice stays and the page scrolls.
void WheelOverChoosers(testsupport::RemoteProgram& run, const invsim::Bus& bus, const QStringList& combos)
{
    for (const QString& combo : combos) {
        SCOPED_TRACE(combo.toStdString());
        const QString page = PageOf(run, combo);
        ASSERT_FALSE(page.isEmpty());
        const QJsonObject state = run.Ask("get " + combo);
        const QJsonValue before = state.contains("index") ? state["index"] : state["checked"];
        ASSERT_FALSE(before.isUndefined());
        const QStringList writes = WriteFrames(bus);
        run.Ask("dialogs");
        // The page from its top scrolled down (by the wheel over the page) until the box is on
        // the screen; then a notch over the box up (or down at the top of the page) scrolls the
        // page that way.
        for (int tries = 0; tries < 60; ++tries) {
            const int scroll = run.Ask("get " + page)["scroll"].toInt();
            if (scroll == 0)
                break;
            ASSERT_TRUE(run.Do("wheel " + page + " -1"));
            ASSERT_TRUE(run.WaitFor([&] { return run.Ask("get " + page)["scroll"].toInt() != scroll; }, testsupport::kWaitMs));
        }
        ASSERT_EQ(run.Ask("get " + page)["scroll"].toInt(), 0);
        QJsonObject reply;
        for (int tries = 0; tries < 60; ++tries) {
            const int scroll = run.Ask("get " + page)["scroll"].toInt();
            reply = run.Ask(QStringLiteral("wheel %1 %2").arg(combo).arg(scroll > 0 ? -1 : 1));
            if (reply["ok"].toBool()) {
                EXPECT_TRUE(run.WaitFor([&] { return run.Ask("get " + page)["scroll"].toInt() != scroll; }, testsupport::kWaitMs))
                    << "the page did not scroll";
                break;
            }
            ASSERT_TRUE(reply["error"].toString().contains("not on the screen")) << reply["error"].toString().toStdString();
            ASSERT_TRUE(run.Do("wheel " + page + " 1"));
            ASSERT_TRUE(run.WaitFor([&] { return run.Ask("get " + page)["scroll"].toInt() != scroll; }, testsupport::kWaitMs));
        }
        ASSERT_TRUE(reply["ok"].toBool()) << reply["error"].toString().toStdString();
        // Further cycles of the loop: a posted write would have gone out. A busy machine polls
        // more slowly: the deadline only bounds a loop that stopped.
        const size_t frames = bus.Frames().size();
        ASSERT_TRUE(run.WaitFor([&] { return bus.Frames().size() > frames + 40; }, testsupport::kEndMs));
        EXPECT_EQ(WriteFrames(bus).join(", ").toStdString(), writes.join(", ").toStdString());
        const QJsonObject after = run.Ask("get " + combo);
        EXPECT_EQ(after.contains("index") ? after["index"] : after["checked"], before);
        const QStringList shown = Dialogs(run);
        EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
    }
}

TEST_F(RemoteMonitor, TheWheelOverAChooserScrollsThePageAndWritesNothing)
{
    testsupport::RemoteProgram run(home.path(), runtime.path());
    ASSERT_TRUE(run.Start());
    // The service page with the country and the calibration box.
    ASSERT_TRUE(run.Do("answer 2059"));
    OpenMode(run, bus, "Monitor");
    ASSERT_TRUE(run.Do("tab PageControl 1"));
    ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_Country") == "Germany LV"; }, testsupport::kWaitMs));
    WheelOverChoosers(run, bus, {"Combo_Country", "Combo_GainIndex"});

    // The reactive power page with the fixed cos(φ) mode box, and the relay chooser.
    ASSERT_TRUE(run.Do("tab PageControl 2"));
    ASSERT_TRUE(run.WaitFor([&] { return run.Ask("get Combo_ReactiveMode")["visible"].toBool(); }, testsupport::kWaitMs));
    WheelOverChoosers(run, bus, {"Combo_ReactiveMode"});
    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

// The word the next entry of 0.95 into the fixed cos(φ) writes: its side as the chooser shows.
int FixCosWord(testsupport::RemoteProgram& run, const invsim::Bus& bus)
{
    const QStringList before = WriteFrames(bus);
    if (!run.Do("enter Edit_FixCos 0.95"))
        return -1;
    QString write;
    run.WaitFor([&] {
        const QStringList now = WriteFrames(bus);
        for (int k = before.size(); k < now.size(); ++k)
            if (now[k].startsWith("33617 := "))
                write = now[k];
        return !write.isEmpty();
    }, testsupport::kWaitMs);
    return write.isEmpty() ? -1 : write.mid(9).toInt();
}

// An Ind/Cap chooser never clicked keeps its side under the wheel (the page scrolls); once
// clicked, the wheel scrolls it to the other side, and the next entry takes that side.
TEST_F(RemoteMonitor, AnIndCapChooserTakesTheWheelOnlyAfterAClick)
{
    testsupport::RemoteProgram run(home.path(), runtime.path());
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.Do("answer 2059"));
    OpenMode(run, bus, "Monitor");
    ASSERT_TRUE(run.Do("tab PageControl 1"));
    ASSERT_TRUE(run.Do("tab PageControl 2"));
    ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_FixCos") != "??"; }, testsupport::kWaitMs));
    ASSERT_EQ(run.Ask("get List_CosRange")["top"].toInt(), 0);

    WheelOverChoosers(run, bus, {"List_CosRange"});
    EXPECT_EQ(run.Ask("get List_CosRange")["top"].toInt(), 0);
    // "Ind" still in view: the value goes with the mode's sign for "Ind".
    const int ind = FixCosWord(run, bus);
    EXPECT_TRUE(ind == 95 || ind == 65536 - 95) << ind;

    ASSERT_TRUE(run.Do("click List_CosRange"));
    const int scroll = run.Ask("get " + PageOf(run, "List_CosRange"))["scroll"].toInt();
    ASSERT_TRUE(run.Do("wheel List_CosRange 1"));
    ASSERT_TRUE(run.WaitFor([&] { return run.Ask("get List_CosRange")["top"].toInt() == 1; }, testsupport::kWaitMs));
    EXPECT_EQ(run.Ask("get " + PageOf(run, "List_CosRange"))["scroll"].toInt(), scroll) << "the page scrolled too";
    EXPECT_EQ(FixCosWord(run, bus), 65536 - ind) << "the other side";
    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

TEST_F(RemoteMonitor, TheWheelOverTheRelayChoosersScrollsThePageAndWritesNothing)
{
    testsupport::RemoteProgram run(home.path(), runtime.path());
    ASSERT_TRUE(run.Start());
    // The multi-function relay's function and power-production boxes.
    OpenMode(run, bus, "SuperHero");
    ASSERT_TRUE(run.Do("tab PageControl 5"));
    ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_MultiRelay1") != "??"; }, testsupport::kWaitMs));
    WheelOverChoosers(run, bus, {"Combo_MultiRelay1", "Combo_PowerPro1"});
    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

TEST_F(RemoteMonitor, TheWheelOverTheJapaneseRelayRadiosScrollsThePageAndWritesNothing)
{
    testsupport::RemoteProgram run(home.path(), runtime.path());
    ASSERT_TRUE(run.Start());
    // The protection relays' switches of the Japanese setting page, on and off.
    ASSERT_TRUE(run.Do("answer 4780"));
    OpenMode(run, bus, "Japan");
    ASSERT_TRUE(run.Do("tab PageControl 1"));
    ASSERT_TRUE(run.WaitFor([&] { return run.Ask("get Radio_JapanAntiActiveON")["checked"].toBool(); }, testsupport::kWaitMs));
    WheelOverChoosers(run, bus, {"Radio_JapanL1L2OVROFF", "Radio_JapanAntiActiveOFF", "Radio_JapanAntiActiveON"});
    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

// The dry-contact test on the grid-tied main page, which shows no relay panel (relay 1's label is
// "??"): each start reads relay 1's function from the inverter and the end gives it back, also
// when the start's first word is echoed 1.5 s late (the test is then on, and OFF is offered; an
// echo later than the program's waits leaves it unknown whether relay 1 took the test's function,
// and both buttons are offered).
TEST_F(RemoteMonitor, TheDryContactTestGivesRelayOneItsOwnFunctionBack)
{
    const QString page = home.path() + "/Monitor/MonitorSet0.RQX";
    ASSERT_TRUE(ReplaceInFile(page, "[DryContactTest]\nHeight=40", "[DryContactTest]\nHeight=14650\nTop=5\nLeft=615") ||
                ReplaceInFile(page, "[DryContactTest]\r\nHeight=40", "[DryContactTest]\r\nHeight=14650\r\nTop=5\r\nLeft=615"));
    bus.SetHolding(1, 52738, 4);
    testsupport::RemoteProgram run(home.path(), runtime.path());
    ASSERT_TRUE(run.Start());
    OpenMode(run, bus, "Monitor");
    ASSERT_TRUE(run.Ask("get Btn_DryContactTest3PON")["visible"].toBool());
    ASSERT_FALSE(run.Ask("get Group_RelayFunction1")["visible"].toBool());
    EXPECT_EQ(run.TextOf("Label_MultiRelay1"), "??");
    // The buttons follow what the inverter holds once its serial number is known.
    ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_VantoSN") == "SV5K20A123456"; }, testsupport::kWaitMs));
    ASSERT_TRUE(run.WaitFor([&] { return run.EnabledOf("Btn_DryContactTest3PON") && !run.EnabledOf("Btn_DryContactTest3POFF"); },
                            testsupport::kWaitMs));
    struct Case {
        int own;
        bool late;
    };
    const Case cases[] = {{3, false}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        bus.SetHolding(1, 52738, static_cast<std::uint16_t>(c.own));
        if (c.late) {
            invsim::Fault late{invsim::FaultKind::Delay};
            late.reg = 52738;
            late.param = 1500;
            late.times = 1;
            late.every = 2;   // the write, past the read
            bus.AddFault(1, late);
        }
        Dialogs(run);
        ASSERT_TRUE(run.EnabledOf("Btn_DryContactTest3PON"));
        ASSERT_TRUE(run.Do("click Btn_DryContactTest3PON"));
        ASSERT_TRUE(run.WaitFor([&] { return run.EnabledOf("Btn_DryContactTest3POFF"); }, testsupport::kWaitMs));
        EXPECT_EQ(bus.Holding(1, 52738), 2);
        QStringList said;
        if (c.late) {
            run.WaitFor([&] { said << Dialogs(run); return !said.isEmpty(); }, testsupport::kWaitMs);
            // The echo heard after the write's wait, or not even there.
            const bool heard = said == QStringList{"Dry-contact test: only register 52738 taken late by ID 1"};
            const bool unheard = said == QStringList{"Dry-contact test: no answer from ID 1"};
            EXPECT_TRUE(heard || unheard) << said.join(" | ").toStdString();
            EXPECT_EQ(run.EnabledOf("Btn_DryContactTest3PON"), unheard);
        } else {
            EXPECT_FALSE(run.EnabledOf("Btn_DryContactTest3PON"));
            EXPECT_EQ(Dialogs(run), QStringList{});
        }

        ASSERT_TRUE(run.Do("click Btn_DryContactTest3POFF"));
        ASSERT_TRUE(run.WaitFor([&] { return !run.EnabledOf("Btn_DryContactTest3POFF"); }, testsupport::kWaitMs));
        EXPECT_TRUE(run.EnabledOf("Btn_DryContactTest3PON"));
        EXPECT_EQ(bus.Holding(1, 52738), c.own);
        EXPECT_EQ(bus.Holding(1, 797), 0);
        EXPECT_TRUE(Dialogs(run).isEmpty());
        bus.ClearFaults(1);
    }

    // A start, then Close and Open (or a link lost and opened again) while the inverter holds the
    // test: the buttons follow what it holds, and OFF gives relay 1 the function read at the
    // start, never the test's own.
    const auto closeAndOpen = [&] {
        ASSERT_TRUE(run.Do("click ClosePort"));
        ASSERT_TRUE(run.WaitFor([&] { return run.EnabledOf("OpenPort"); }, testsupport::kWaitMs));
        ASSERT_TRUE(run.Do("click OpenPort"));
        ASSERT_TRUE(run.WaitFor([&] { return run.Status(4) == "COM Open"; }, testsupport::kWaitMs));
    };
    const auto startThenCloseAndOpen = [&](bool endedMeanwhile) {
        bus.SetHolding(1, 52738, 3);
        ASSERT_TRUE(run.Do("click Btn_DryContactTest3PON"));
        ASSERT_TRUE(run.WaitFor([&] { return run.EnabledOf("Btn_DryContactTest3POFF"); }, testsupport::kWaitMs));
        ASSERT_EQ(bus.Holding(1, 52738), 2);
        if (endedMeanwhile) {
            bus.SetHolding(1, 52738, 3);
            bus.SetHolding(1, 52742, 0);
        }
        closeAndOpen();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_VantoSN") == "SV5K20A123456"; }, testsupport::kWaitMs));
        ASSERT_TRUE(run.WaitFor(
            [&] { return run.EnabledOf("Btn_DryContactTest3PON") == endedMeanwhile && run.EnabledOf("Btn_DryContactTest3POFF") != endedMeanwhile; },
            testsupport::kWaitMs));
    };
    // The test ended meanwhile by other means (the inverter's own display): ON is offered again.
    startThenCloseAndOpen(true);
    if (HasFatalFailure())
        return;
    // Still in the test: OFF is offered, and ends it.
    startThenCloseAndOpen(false);
    if (HasFatalFailure())
        return;
    Dialogs(run);
    ASSERT_TRUE(run.Do("click Btn_DryContactTest3POFF"));
    ASSERT_TRUE(run.WaitFor([&] { return run.EnabledOf("Btn_DryContactTest3PON"); }, testsupport::kWaitMs));
    EXPECT_FALSE(run.EnabledOf("Btn_DryContactTest3POFF"));
    EXPECT_EQ(bus.Holding(1, 52738), 3);
    EXPECT_EQ(bus.Holding(1, 52742), 0);
    EXPECT_TRUE(Dialogs(run).isEmpty());

    // Another inverter at the same address when the link opens again (its own serial number),
    // holding the test's function: the buttons offer both, as nobody can tell whether it is in a
    // test. A start there does not take the test's function for the relay's own, and OFF asks
    // which function relay 1 gets back rather than give it the first one's or the test's. A
    // Cancel writes nothing.
    ASSERT_TRUE(run.Do("click Btn_DryContactTest3PON"));
    ASSERT_TRUE(run.WaitFor([&] { return run.EnabledOf("Btn_DryContactTest3POFF"); }, testsupport::kWaitMs));
    ASSERT_EQ(bus.Holding(1, 52738), 2);
    ASSERT_TRUE(run.Do("click ClosePort"));
    ASSERT_TRUE(run.WaitFor([&] { return run.EnabledOf("OpenPort"); }, testsupport::kWaitMs));
    bus.SetInput(1, 40980, '7' << 8 | '8');   // "SV5K20A123786"
    ASSERT_TRUE(run.Do("click OpenPort"));
    ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_VantoSN") == "SV5K20A123786"; }, testsupport::kWaitMs));
    ASSERT_TRUE(run.WaitFor([&] { return run.EnabledOf("Btn_DryContactTest3PON") && run.EnabledOf("Btn_DryContactTest3POFF"); },
                            testsupport::kWaitMs));
    Dialogs(run);
    ASSERT_TRUE(run.Do("click Btn_DryContactTest3PON"));
    ASSERT_TRUE(run.WaitFor([&] { return !run.EnabledOf("Btn_DryContactTest3PON"); }, testsupport::kWaitMs));
    EXPECT_TRUE(run.EnabledOf("Btn_DryContactTest3POFF"));
    struct End {
        QString answer;   // empty: Cancel
        QStringList said;
        QStringList writes;
    };
    const QString asked = "Dry-contact test: No start of the test read relay 1's own function on ID 1.\n" + kWhichFunction;
    const End ends[] = {
        {{}, {asked, "Dry-contact test end: no function of relay 1 (0 to 4) was given for ID 1; nothing written"}, {}},
        {"1", {asked}, {"52738 := 1", "52742 := 0", "797 := 0"}},
    };
    for (const End& e : ends) {
        SCOPED_TRACE(e.answer.toStdString());
        bus.ClearFrames();
        if (!e.answer.isEmpty()) {
            ASSERT_TRUE(run.Do("answer " + e.answer));
        }
        ASSERT_TRUE(run.Do("click Btn_DryContactTest3POFF"));
        QStringList said;
        // The end is over once it said all, and once OFF went with the test ended.
        ASSERT_TRUE(run.WaitFor(
            [&] {
                said << Dialogs(run);
                return said.size() >= e.said.size() && (e.writes.isEmpty() || !run.EnabledOf("Btn_DryContactTest3POFF"));
            },
            testsupport::kWaitMs));
        EXPECT_EQ(said, e.said);
        EXPECT_EQ(WriteFrames(bus), e.writes);
    }
    EXPECT_EQ(bus.Holding(1, 52738), 1);
    EXPECT_TRUE(run.EnabledOf("Btn_DryContactTest3PON"));
    EXPECT_FALSE(run.EnabledOf("Btn_DryContactTest3POFF"));
    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

// The dry-contact test on the grid-tied main page, beside the version panel.
bool ShowDryContactOnMainPage(const QString& home)
{
    const QString page = home + "/Monitor/MonitorSet0.RQX";
    return ReplaceInFile(page, "[DryContactTest]\nHeight=40", "[DryContactTest]\nHeight=14650\nTop=5\nLeft=615") ||
           ReplaceInFile(page, "[DryContactTest]\r\nHeight=40", "[DryContactTest]\r\nHeight=14650\r\nTop=5\r\nLeft=615");
}

// Since the frames were cleared, the inverter at id was asked for count words from reg (1-based)
// and the program has gone on to its next request: it has taken the answer.
bool AnsweredAndPassed(testsupport::RemoteProgram& run, const invsim::Bus& bus, int id, int fc, int reg, int count)
{
    return run.WaitFor(
        [&] {
            const auto frames = bus.Frames();
            for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
                const auto& b = frames[i].bytes;
                if (b.size() == 8 && b[0] == id && b[1] == fc && (b[2] << 8 | b[3]) == reg - 1 && (b[4] << 8 | b[5]) == count)
                    return true;
            }
            return false;
        },
        testsupport::kWaitMs);
}

// The dry-contact panel's reader asked for relay 1's function (one word; the relay panel asks
// five) since the frames were cleared: the buttons show what that answer told.
bool DryContactRelayRead(testsupport::RemoteProgram& run, const invsim::Bus& bus, int id)
{
    return AnsweredAndPassed(run, bus, id, 3, 52738, 1);
}

bool DryContactButtons(testsupport::RemoteProgram& run, bool on, bool off)
{
    return run.EnabledOf("Btn_DryContactTest3PON") == on && run.EnabledOf("Btn_DryContactTest3POFF") == off;
}

// A start, then the test ended outside the program (relay 1 given 3 by hand) while the inverter
// is not recognised (its identity block refused): after Close and Open, or after a double-click on ID 2 and back on ID 1 (ID 2's
// serial number read meanwhile). The next start reads 3, before the identity block answers
// again; OFF then gives relay 1 that 3, the latest start's, not the 4 an earlier start kept by
// the serial number.
TEST_F(RemoteMonitor, TheDryContactEndRestoresWhatTheLatestStartRead)
{
    ASSERT_TRUE(ShowDryContactOnMainPage(home.path()));
    ASSERT_TRUE(ReplaceInFile(home.path() + "/profile/PreviousSet.RQX", "\nID2=0", "\nID2=1"));
    bus.With(2, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    bus.SetInput(2, 40980, '7' << 8 | '8');   // "SV5K20A123786"
    for (const bool closeAndOpen : {true, false}) {
        SCOPED_TRACE(closeAndOpen ? "Close and Open" : "double-clicks");
        bus.ClearFaults(1);
        bus.SetHolding(1, 52738, 4);
        bus.SetHolding(1, 52742, 0);
        testsupport::RemoteProgram run(home.path(), runtime.path());
        ASSERT_TRUE(run.Start());
        OpenMode(run, bus, "Monitor");
        ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_VantoSN") == "SV5K20A123456"; }, testsupport::kWaitMs));
        ASSERT_TRUE(run.WaitFor([&] { return DryContactButtons(run, true, false); }, testsupport::kWaitMs));
        ASSERT_TRUE(run.Do("click Btn_DryContactTest3PON"));
        ASSERT_TRUE(run.WaitFor([&] { return DryContactButtons(run, false, true); }, testsupport::kWaitMs));
        ASSERT_EQ(bus.Holding(1, 52738), 2);

        // Ended by hand; ID 1 refuses its identity block for a while (the link's own fence reads
        // it, so an inverter that stopped answering it would stop the loop).
        bus.SetHolding(1, 52738, 3);
        bus.SetHolding(1, 52742, 0);
        invsim::Fault refused{invsim::FaultKind::Exception};
        refused.reg = 40963;
        bus.AddFault(1, refused);
        if (closeAndOpen) {
            ASSERT_TRUE(run.Do("click ClosePort"));
            ASSERT_TRUE(run.WaitFor([&] { return run.EnabledOf("OpenPort"); }, testsupport::kWaitMs));
            bus.ClearFrames();
            ASSERT_TRUE(run.Do("click OpenPort"));
        } else {
            // The version read of ID 2 over (its last word, the radio module's version, taken).
            bus.ClearFrames();
            ASSERT_TRUE(run.Do("dblclick TreeView ID:002"));
            ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_VantoSN") == "SV5K20A123786"; }, testsupport::kWaitMs));
            ASSERT_TRUE(AnsweredAndPassed(run, bus, 2, 3, 60673, 1));
            bus.ClearFrames();
            ASSERT_TRUE(run.Do("dblclick TreeView ID:001"));
        }
        ASSERT_TRUE(DryContactRelayRead(run, bus, 1));
        ASSERT_TRUE(run.WaitFor([&] { return DryContactButtons(run, true, false); }, testsupport::kWaitMs));
        bus.ClearFrames();
        ASSERT_TRUE(run.Do("click Btn_DryContactTest3PON"));
        ASSERT_TRUE(run.WaitFor([&] { return DryContactButtons(run, false, true); }, testsupport::kWaitMs));
        EXPECT_EQ(WriteFrames(bus), (QStringList{"52738 := 2", "52742 := 1"}));

        // The identity block answers again: the inverter is recognised.
        bus.ClearFaults(1);
        ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_VantoSN") == "SV5K20A123456"; }, testsupport::kWaitMs));
        Dialogs(run);
        bus.ClearFrames();
        ASSERT_TRUE(run.Do("click Btn_DryContactTest3POFF"));
        ASSERT_TRUE(run.WaitFor([&] { return DryContactButtons(run, true, false); }, testsupport::kWaitMs));
        EXPECT_EQ(WriteFrames(bus), (QStringList{"52738 := 3", "52742 := 0", "797 := 0"}));
        EXPECT_EQ(bus.Holding(1, 52738), 3);
        EXPECT_EQ(Dialogs(run), QStringList{});
        EXPECT_TRUE(run.Do("close"));
        EXPECT_TRUE(run.Finished());
    }
}

// The shipped grid-tied layout's dry-contact page, which shows no version panel: the test
// recognises the inverter itself, so that OFF after Close and Open restores the function its
// start read without asking. A read of relay 1 that gives no function of it (another reply's
// word) starts nothing.
TEST_F(RemoteMonitor, TheDryContactTestOnItsOwnPageRecognisesTheInverter)
{
    bus.SetHolding(1, 52738, 8385);
    testsupport::RemoteProgram run(home.path(), runtime.path());
    ASSERT_TRUE(run.Start());
    OpenMode(run, bus, "Monitor");
    ASSERT_TRUE(run.WaitFor([&] { return run.Status(4) == "COM Open"; }, testsupport::kWaitMs));
    // The page "Config2059", behind its password.
    ASSERT_TRUE(run.Do("answer 2059"));
    ASSERT_TRUE(run.Do("tab PageControl 1"));
    ASSERT_TRUE(run.Ask("get Btn_DryContactTest3PON")["visible"].toBool());
    ASSERT_FALSE(run.Ask("get Group_Version")["visible"].toBool());
    bus.ClearFrames();
    ASSERT_TRUE(DryContactRelayRead(run, bus, 1));
    ASSERT_TRUE(run.WaitFor([&] { return DryContactButtons(run, true, false); }, testsupport::kWaitMs));

    Dialogs(run);
    ASSERT_TRUE(run.Do("click Btn_DryContactTest3PON"));
    QStringList said;
    ASSERT_TRUE(run.WaitFor([&] { said << Dialogs(run); return !said.isEmpty(); }, testsupport::kWaitMs));
    EXPECT_EQ(said, QStringList{"Dry-contact test: ID 1 gave 8385 for relay 1's function, which is no function of relay 1 (0 to 4); "
                                "nothing written"});
    EXPECT_EQ(WriteFrames(bus), QStringList{});
    EXPECT_TRUE(DryContactButtons(run, true, false));

    bus.SetHolding(1, 52738, 4);
    ASSERT_TRUE(run.Do("click Btn_DryContactTest3PON"));
    ASSERT_TRUE(run.WaitFor([&] { return DryContactButtons(run, false, true); }, testsupport::kWaitMs));
    ASSERT_EQ(bus.Holding(1, 52738), 2);
    ASSERT_TRUE(run.Do("click ClosePort"));
    ASSERT_TRUE(run.WaitFor([&] { return run.EnabledOf("OpenPort"); }, testsupport::kWaitMs));
    bus.ClearFrames();
    ASSERT_TRUE(run.Do("click OpenPort"));
    ASSERT_TRUE(DryContactRelayRead(run, bus, 1));
    EXPECT_TRUE(run.WaitFor([&] { return DryContactButtons(run, false, true); }, testsupport::kWaitMs));
    bus.ClearFrames();
    ASSERT_TRUE(run.Do("click Btn_DryContactTest3POFF"));
    ASSERT_TRUE(run.WaitFor([&] { return !run.EnabledOf("Btn_DryContactTest3POFF"); }, testsupport::kWaitMs));
    EXPECT_EQ(WriteFrames(bus), (QStringList{"52738 := 4", "52742 := 0", "797 := 0"}));
    EXPECT_EQ(Dialogs(run), QStringList{});
    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

// A function kept from a start on the inverter of the session before, by its address or by its
// serial number; after Close another inverter at the same address (as every Wi-Fi module is
// 255), holding the test's function, whose identity block is refused for its first cycles.
// Nothing tells that its relay holds a test of this program: both buttons are offered, and OFF
// asks, saying what happened, never restoring the other inverter's function by itself.
TEST_F(RemoteMonitor, AnotherInverterAtTheSameAddressIsNeverGivenTheFunctionKeptBefore)
{
    ASSERT_TRUE(ShowDryContactOnMainPage(home.path()));
    struct Case {
        const char* keptBy;
        bool recognisedBeforeOff;   // its identity block answers before OFF
        QString asked;
    };
    const Case cases[] = {
        {"address", true, "Dry-contact test: No start of the test read relay 1's own function on ID 1.\n" + kWhichFunction},
        {"serial number", false,
         "Dry-contact test: The inverter at ID 1 could not be recognised: its serial number was not read, and relay 1's own function "
         "is kept for the inverter a start of the test read it from.\n" +
             kWhichFunction},
    };
    invsim::Fault refused{invsim::FaultKind::Exception};
    refused.reg = 40963;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keptBy);
        const bool byAddress = QString(c.keptBy) == "address";
        bus.ClearFaults(1);
        bus.SetInput(1, 40980, '4' << 8 | '5');   // "SV5K20A123456"
        bus.SetHolding(1, 52738, 4);
        bus.SetHolding(1, 52742, 0);
        if (byAddress)
            bus.AddFault(1, refused);   // never recognised in the first session
        testsupport::RemoteProgram run(home.path(), runtime.path());
        ASSERT_TRUE(run.Start());
        OpenMode(run, bus, "Monitor");
        if (!byAddress) {
            ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_VantoSN") == "SV5K20A123456"; }, testsupport::kWaitMs));
        }
        ASSERT_TRUE(run.WaitFor([&] { return DryContactButtons(run, true, false); }, testsupport::kWaitMs));
        ASSERT_TRUE(run.Do("click Btn_DryContactTest3PON"));
        ASSERT_TRUE(run.WaitFor([&] { return DryContactButtons(run, false, true); }, testsupport::kWaitMs));
        ASSERT_EQ(bus.Holding(1, 52738), 2);
        ASSERT_TRUE(run.Do("click ClosePort"));
        ASSERT_TRUE(run.WaitFor([&] { return run.EnabledOf("OpenPort"); }, testsupport::kWaitMs));

        // Another inverter, in a test nobody here started.
        bus.SetInput(1, 40980, '7' << 8 | '8');   // "SV5K20A123786"
        bus.SetHolding(1, 52738, 2);
        bus.SetHolding(1, 52742, 1);
        bus.ClearFaults(1);
        bus.AddFault(1, refused);
        bus.ClearFrames();
        ASSERT_TRUE(run.Do("click OpenPort"));
        ASSERT_TRUE(DryContactRelayRead(run, bus, 1));
        EXPECT_TRUE(run.WaitFor([&] { return DryContactButtons(run, true, true); }, testsupport::kWaitMs));
        if (c.recognisedBeforeOff) {
            bus.ClearFaults(1);
            ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_VantoSN") == "SV5K20A123786"; }, testsupport::kWaitMs));
            EXPECT_TRUE(DryContactButtons(run, true, true));
        }
        Dialogs(run);
        bus.ClearFrames();
        ASSERT_TRUE(run.Do("answer 0"));
        ASSERT_TRUE(run.Do("click Btn_DryContactTest3POFF"));
        QStringList said;
        EXPECT_TRUE(run.WaitFor([&] { said << Dialogs(run); return !said.isEmpty() && !run.EnabledOf("Btn_DryContactTest3POFF"); },
                                testsupport::kWaitMs));
        EXPECT_EQ(said, QStringList{c.asked});
        EXPECT_EQ(WriteFrames(bus), (QStringList{"52738 := 0", "52742 := 0", "797 := 0"}));
        bus.ClearFaults(1);
        EXPECT_TRUE(run.Do("close"));
        EXPECT_TRUE(run.Finished());
    }
}

// In a German or French window the dry-contact test says in the window's language that a word
// read is no function of relay 1, and asks its question there, one function a line.
TEST_F(RemoteMonitor, TheDryContactQuestionIsInTheWindowsLanguage)
{
    ASSERT_TRUE(ShowDryContactOnMainPage(home.path()));
    struct Case {
        int language;
        QString noFunction;
        QString asked;
    };
    const Case cases[] = {
        {1, "Relaistest: ID 1 gab 8385 als Funktion von Relais 1, was keine Funktion von Relais 1 ist (0 bis 4); nichts geschrieben",
         "Relaistest: Kein Start des Tests hat die eigene Funktion von Relais 1 der ID 1 gelesen.\nWelche Funktion erhält Relais 1 "
         "zurück?\n0: Deaktiviert\n1: Fehler/Störung/Warnung\n2: Stromerzeugung\n3: Externe Laststeuerung\n4: Externe Lüfter steuern"},
        {2, "Test de contact sec : l'ID 1 a donné 8385 comme fonction du relais 1, ce qui n'est pas une fonction du relais 1 (0 à 4) ; "
            "rien n'est écrit",
         "Test de contact sec: Aucun démarrage du test n'a lu la fonction propre du relais 1 de l'ID 1.\nQuelle fonction le relais 1 "
         "reprend-il ?\n0 : Désactivé\n1 : Défaut/Erreur/Avertissement\n2 : Production d'énergie\n3 : Commande de charge externe\n4 : "
         "Commande des ventilateurs externes"},
    };
    QString language = "[Language]\nSet=0";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const QString chosen = QStringLiteral("[Language]\nSet=%1").arg(c.language);
        ASSERT_TRUE(ReplaceInFile(home.path() + "/profile/PreviousSet.RQX", language.toUtf8(), chosen.toUtf8()));
        language = chosen;
        bus.SetHolding(1, 52738, 8385);
        testsupport::RemoteProgram run(home.path(), runtime.path());
        ASSERT_TRUE(run.Start());
        OpenMode(run, bus, "Monitor");
        ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_VantoSN") == "SV5K20A123456"; }, testsupport::kWaitMs));
        Dialogs(run);
        bus.ClearFrames();
        ASSERT_TRUE(run.Do("click Btn_DryContactTest3PON"));
        QStringList said;
        ASSERT_TRUE(run.WaitFor([&] { said << Dialogs(run); return !said.isEmpty(); }, testsupport::kWaitMs));
        EXPECT_EQ(said, QStringList{c.noFunction});
        EXPECT_EQ(WriteFrames(bus), QStringList{});

        // Relay 1 holding the test's function, which no start here read: the question, answered
        // with the function's number.
        bus.SetHolding(1, 52738, 2);
        bus.ClearFrames();
        ASSERT_TRUE(run.Do("dblclick TreeView ID:001"));
        ASSERT_TRUE(DryContactRelayRead(run, bus, 1));
        ASSERT_TRUE(run.WaitFor([&] { return DryContactButtons(run, true, true); }, testsupport::kWaitMs));
        bus.ClearFrames();
        ASSERT_TRUE(run.Do("answer 3"));
        ASSERT_TRUE(run.Do("click Btn_DryContactTest3POFF"));
        said.clear();
        ASSERT_TRUE(run.WaitFor([&] { said << Dialogs(run); return !said.isEmpty() && !run.EnabledOf("Btn_DryContactTest3POFF"); },
                                testsupport::kWaitMs));
        EXPECT_EQ(said, QStringList{c.asked});
        EXPECT_EQ(WriteFrames(bus), (QStringList{"52738 := 3", "52742 := 0", "797 := 0"}));
        EXPECT_TRUE(run.Do("close"));
        EXPECT_TRUE(run.Finished());
    }
}

// A copy of the grid-tied mode whose main page keeps its status panel but has no version panel.
bool MakeStatusOnlyMode(const QString& home)
{
    if (!CopyTree(home + "/GridTied", home + "/StatusOnly"))
        return false;
    const QString page = home + "/StatusOnly/MonitorSet0.RQX";
    return ReplaceInFile(page, "[Version]\r\nHeight=7770", "[Version]\r\nHeight=40") ||
           ReplaceInFile(page, "[Version]\nHeight=7770", "[Version]\nHeight=40");
}

TEST_F(RemoteMonitor, ScaleFactorsAreReadWithoutTheVersionPanel)
{
    ASSERT_TRUE(MakeStatusOnlyMode(home.path()));
    testsupport::RemoteProgram run(home.path(), runtime.path());
    ASSERT_TRUE(run.Start());
    OpenMode(run, bus, "StatusOnly");
    ASSERT_FALSE(run.Ask("get Group_Version")["visible"].toBool());
    // The demonstration inverter counts its power in 10 W: 500 shows as 5,000 W.
    ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_MaxPower") != "??"; }, testsupport::kWaitMs));
    EXPECT_EQ(run.TextOf("Label_MaxPower"), "5,000 W");
    EXPECT_EQ(bus.Holding(1, 33595), 500);

    // 5000 W typed in goes out in the inverter's unit.
    bus.SetHolding(1, 33595, 400);
    ASSERT_TRUE(run.Do("answer 4780"));
    ASSERT_TRUE(run.Do("enter Edit_MaxPower 5000"));
    ASSERT_TRUE(run.WaitFor([&] { return bus.Holding(1, 33595) != 400; }, testsupport::kWaitMs));
    EXPECT_EQ(bus.Holding(1, 33595), 500);
    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

TEST_F(RemoteMonitor, TheJapanModesMainPageShowsTheInvertersVoltages)
{
    testsupport::RemoteProgram run(home.path(), runtime.path());
    ASSERT_TRUE(run.Start());
    OpenMode(run, bus, "Japan");
    ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_MaxPower") != "??"; }, testsupport::kWaitMs));
    EXPECT_EQ(run.TextOf("Label_MaxPower"), "5,000 W");
    // Grid and DC voltages as the inverter has them, none scaled ten times.
    ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_VacR_Grid") != "??"; }, testsupport::kWaitMs));
    EXPECT_TRUE(QRegularExpression(R"(^2\d\d\.\d+ V$)").match(run.TextOf("Label_VacR_Grid")).hasMatch())
        << run.TextOf("Label_VacR_Grid").toStdString();
    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

TEST_F(RemoteMonitor, ClicksWithNoLinkGiveBackWhatTheyTook)
{
    testsupport::RemoteProgram run(home.path(), runtime.path());
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.Do("pickt Combo_SelectMode Monitor"));
    ASSERT_TRUE(run.Do("mousedown Radio_ComRS485"));
    ASSERT_TRUE(run.Do("text Combo_COM " + QString::fromStdString(bus.Path())));
    run.Ask("dialogs");
    const QString captionColour = run.ColourOf("Label_SyncClock");

    // The header's buttons need a link; they say so and change nothing.
    for (const char* image : {"Image_SyncClock", "Image_VantoSun", "Image_SaveGridSet", "Image_OpenGridSet"}) {
        SCOPED_TRACE(image);
        if (!run.Ask(QStringLiteral("get %1").arg(image))["visible"].toBool())
            continue;
        ASSERT_TRUE(run.Do(QStringLiteral("click %1").arg(image)));
        QStringList shown;
        ASSERT_TRUE(run.WaitFor([&] { shown << Dialogs(run); return !shown.isEmpty(); }, testsupport::kWaitMs));
        EXPECT_EQ(shown, QStringList{"Please Connect to Inverters first"});
    }
    EXPECT_EQ(run.ColourOf("Label_SyncClock"), captionColour);
    EXPECT_NE(run.ColourOf("Label_InvProtocol"), kRed);

    // Energy Clone's Read with no link: the command is dropped when the link opens, and the
    // buttons come back within a cycle.
    // (Its page: the tab on which the button can be reached.)
    ASSERT_TRUE(run.Do("answer 7352"));
    bool reached = false;
    for (int tab = 1; tab < 8 && !reached; ++tab)
        reached = run.Do(QStringLiteral("tab PageControl %1").arg(tab)) && run.Do("move Btn_ReadEnergy 1 1");
    ASSERT_TRUE(reached);
    run.Ask("dialogs");
    ASSERT_TRUE(run.Do("click Btn_ReadEnergy"));
    ASSERT_TRUE(run.WaitFor([&] { return !run.EnabledOf("Btn_ReadEnergy"); }, testsupport::kWaitMs));
    ASSERT_TRUE(run.Do("click OpenPort"));
    EXPECT_TRUE(run.WaitFor([&] { return run.EnabledOf("Btn_ReadEnergy"); }, testsupport::kWaitMs));
    EXPECT_FALSE(run.EnabledOf("Btn_WriteEnergy"));   // nothing read yet to write
    // The click never went, and the window says so rather than let it pass for a command given.
    QStringList dropped;
    ASSERT_TRUE(run.WaitFor([&] { dropped << Dialogs(run); return !dropped.isEmpty(); }, testsupport::kWaitMs));
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_TRUE(dropped[0].startsWith("Not sent: \"") && dropped[0].endsWith("\", as no link was open when it was clicked. Please give "
                                                                              "the command again."))
        << dropped[0].toStdString();

    // The captions stay as they were, never "??".
    ASSERT_TRUE(run.WaitFor([&] { return run.Status(4) == "COM Open" || !run.TextOf("Label_InvProtocol").isEmpty(); }, testsupport::kWaitMs));
    EXPECT_EQ(run.TextOf("Label_SyncClock"), "Sync Clock");
    EXPECT_EQ(run.ColourOf("Label_SyncClock"), captionColour);
    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

} // namespace
