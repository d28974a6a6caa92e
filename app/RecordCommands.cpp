// The clock synchronisation of the header band and the "Energy Clone" panel: their controls and
// the executor's sequences for them.
#include "app/Main.h"

#include "link/EnergyHistory.h"
#include "link/WalkReport.h"
#include "vcl/Services.h"

using namespace vcl;

namespace {
const QString kLowWordOnly = QStringLiteral("the low word (785)");

// What one inverter's clock got, into the walk's report: an inverter that took both words is
// credited (late, when its echo came only after the wait), one left with the new low word beside
// its old high word holds a wrong time until its clock is synced again, and is told so.
void TellClockWords(const LinkHost& host, WalkReport& report, int id, const energy::ClockWords& words)
{
    if (words.held == 2) {
        if (words.late)
            report.TookLate(id);
        else
            report.Took(id);
    } else if (words.held == 1) {
        report.TookPart(id, host.Tr(kLowWordOnly), words.late,
                        host.Tr(QStringLiteral("the clock of ID %1 is wrong until synced again")).arg(id));
    } else {
        report.Add(id, words.missed);
    }
}
}

void TForm_Main::SetUpRecordCommands()
{
    Image_SyncClock->OnClick = Method(this, &TForm_Main::Image_SyncClockClick);
    auto* panel = groups::FindPanel(*this, QStringLiteral("Group_EnergyClone"));
    if (!panel || Btn_ReadEnergy)
        return;
    auto button = [&](const char* name, const char* caption, int left) {
        auto* b = new TButton(this);
        b->SetName(QLatin1String(name));
        b->SetParent(panel);
        b->SetCaption(QLatin1String(caption));
        b->SetBounds(left, groups::kFirstRowTop, 80, 26);
        b->SetTag(1);
        return b;
    };
    Btn_ReadEnergy = button("Btn_ReadEnergy", "Read", 10);
    Btn_WriteEnergy = button("Btn_WriteEnergy", "Write", 100);
    // Nothing to write until a read succeeded.
    Btn_WriteEnergy->SetEnabled(false);
    Label_EnergyDsp = groups::CaptionLabel(this, panel, QStringLiteral("Label_EnergyDsp"), QString(), 10,
                                           groups::kFirstRowTop + 36, 270);
    Label_EnergyDsp->SetTag(0);
    Btn_ReadEnergy->OnClick = Method(this, &TForm_Main::Btn_ReadEnergyClick);
    Btn_WriteEnergy->OnClick = Method(this, &TForm_Main::Btn_WriteEnergyClick);
}

void TForm_Main::Image_SyncClockClick(TObject*)
{
    if (OpenPort->Enabled()) {
        MessageBox(CaptionInLanguage(QStringLiteral("Please Connect to Inverters first")));
        return;
    }
    ClaimCommand(CmdSyncClock, Image_SyncClock, Label_SyncClock);
}

void TForm_Main::Btn_ReadEnergyClick(TObject*)
{
    if (RefusedWhileLinkHeld())
        return;
    if (!ClaimCommand(CmdReadEnergyHistory, Btn_ReadEnergy))
        return;
    Btn_ReadEnergy->SetEnabled(false);
    Btn_WriteEnergy->SetEnabled(false);
}

void TForm_Main::Btn_WriteEnergyClick(TObject*)
{
    if (RefusedWhileLinkHeld())
        return;
    // The history goes into the inverter shown alone.
    if (Radio_CmdBroadcast->Checked()) {
        MessageBox(settings::InWindowWords(Settings, settings::kShownInverterRefusal));
        return;
    }
    if (!ClaimCommand(CmdWriteEnergyHistory, Btn_WriteEnergy))
        return;
    Btn_ReadEnergy->SetEnabled(false);
    Btn_WriteEnergy->SetEnabled(false);
}

bool TForm_Main::ClaimCommand(int code, const TComponent* clicked, TLabel* caption)
{
    if (RefusedWhilePostWaits())
        return false;
    if (ClaimedCommand != 0)
        GiveBackClaim();   // the command posted before never ran (no link was open): it never will
    PostCommand(code, clicked);
    ClaimedCommand = code;
    ClaimedCaption = caption;
    if (caption) {
        ClaimedCaptionColor = caption->Font()->Color();
        caption->Font()->SetColor(clRed);
    }
    return true;
}

void TForm_Main::ClaimRuns(int code)
{
    if (ClaimedCommand == code) {
        ClaimedCommand = 0;
        ClaimedCaption = nullptr;
    }
}

void TForm_Main::SettleClaim()
{
    if (ClaimedCommand != 0 && Link.CommandCode != ClaimedCommand)
        GiveBackClaim();
}

void TForm_Main::GiveBackClaim()
{
    const int code = ClaimedCommand;
    ClaimedCommand = 0;
    if (code == CmdReadEnergyHistory || code == CmdWriteEnergyHistory) {
        if (Btn_ReadEnergy)
            Btn_ReadEnergy->SetEnabled(true);
        if (Btn_WriteEnergy)
            Btn_WriteEnergy->SetEnabled(EnergyHistoryHeld);
    }
    if (ClaimedCaption)
        ClaimedCaption->Font()->SetColor(ClaimedCaptionColor);
    ClaimedCaption = nullptr;
}

int TForm_Main::RunSyncClock()
{
    ClaimRuns(CmdSyncClock);
    Modbus& m = Link;
    bool wrote = false;
    bool missed = false;
    if (m.LinkType == LinkRs485) {
        const std::uint8_t saved = m.SlaveId;
        const int count = TargetCount();
        WalkReport report;
        bool cut = false;
        for (int k = 1; k <= count && !WalkStopped(report, k, count); ++k) {
            SelectFoundEntry(k);
            energy::ClockWords words;
            const int result = energy::SyncClock(m, words);
            // A turn cut off by the stop is not the inverter's failure: the walk stopped there,
            // and the stop says why. An inverter that had echoed both words before the stop
            // holds the time: only the repeat was cut off. One that took the low word alone
            // holds half of the new time, and is named so.
            cut = cut || result == energy::kLinkFailed;
            if (result == energy::kLinkFailed && words.held < 2) {
                if (words.held == 1)
                    TellClockWords(m.Host(), report, m.SlaveId, words);
                report.StoppedAt(m.SlaveId);
            } else {
                TellClockWords(m.Host(), report, m.SlaveId, words);
            }
            wrote = true;
        }
        RestoreSelection(saved);
        // A stop after every clock was set still cut the walk short: no "Done", but what was
        // set is said before the stop.
        if (!SayWalkReport(report, QStringLiteral("Sync Clock")) && cut && report.AnyTried())
            Link.Host().ShowMessage(report.Message(QStringLiteral("Sync Clock"), Link.Host()));
        missed = report.AnyMissed() || cut;
    } else if (m.LinkType == LinkWifi) {
        energy::ClockWords words;
        const int result = energy::SyncClock(m, words);
        // A module that took the low word alone holds half of the new time, one that refused
        // says so, one that took the time late is credited late: said, not "Fail".
        WalkReport report;
        TellClockWords(m.Host(), report, m.SlaveId, words);
        if (words.held == 1 || (result == energy::kIncomplete && (words.held == 2 || words.missed.result == WordResult::Refused)))
            MessageBox(report.Message(QStringLiteral("Sync Clock"), m.Host()));
        else if (result != energy::kDone && !m.Stopped())
            MessageBox(CaptionInLanguage(QStringLiteral("Sync Clock Fail")));
        missed = result != energy::kDone;
        wrote = true;
    }
    m.CommandCode = 0;
    // The radio link sets no clock, so it reports none set; nor does a sync stopped (by Close or
    // a lost link) before its first clock, whose stop says so.
    if (!wrote) {
        Label_SyncClock->Font()->SetColor(clBlack);
        if (m.LinkType == LinkSub1g)
            MessageBox(CaptionInLanguage(QStringLiteral("Sync Clock: the radio link sets no clock")));
        return 0;
    }
    // A clock left unset keeps the caption red: never "Done" while one was missed or left.
    if (missed)
        return 0;
    MessageBox(CaptionInLanguage(QStringLiteral("Sync Clock Done")));
    Label_SyncClock->Font()->SetColor(clGreen);
    return 0;
}

int TForm_Main::RunEnergyTransfer()
{
    Modbus& m = Link;
    const bool read = m.CommandCode == CmdReadEnergyHistory;
    ClaimRuns(m.CommandCode);
    auto progress = [this](const QString& text) {
        if (Label_EnergyDsp)
            Label_EnergyDsp->SetCaption(text);
        ProcessMessages();
    };
    int r = read ? energy::ReadDayEnergy(m, progress) : energy::WriteDayEnergy(m, progress);
    if (r == energy::kDone)
        r = read ? energy::ReadMonthEnergy(m, progress) : energy::WriteMonthEnergy(m, progress);
    // The buttons come back in every case; Write only once a whole history is held.
    if (read)
        EnergyHistoryHeld = r == energy::kDone;
    if (Btn_ReadEnergy)
        Btn_ReadEnergy->SetEnabled(true);
    if (Btn_WriteEnergy)
        Btn_WriteEnergy->SetEnabled(EnergyHistoryHeld);
    if (r == energy::kLinkFailed)
        return 1;   // CommandCode stays until the next start of polling clears it
    m.CommandCode = 0;
    if (r == energy::kIncomplete)
        MessageBox(CaptionInLanguage(read ? QStringLiteral("Read Energy Fail")
                                          : QStringLiteral("Write Energy Fail: the transfer is incomplete")));
    return 0;
}
