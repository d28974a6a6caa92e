// The pending-command executor: the one command a settings control posted into the mailbox runs
// between two polling cycles, when no reader uses the link. It knows the plain coil and register
// writes (to the current inverter or to every inverter found), the scan and the write lock;
// the fixed sequences join it by their codes.
#include "app/Formwait.h"
#include "app/Main.h"
#include "app/JapanSettings.h"
#include "app/ReadModifyWrite.h"
#include "design/GroupPanels.h"
#include "link/WalkReport.h"
#include "link/WriteSequence.h"

#include <algorithm>
#include <utility>

using namespace vcl;

namespace {

constexpr int kCoilPauseMs = 500;
const QString kLockRefusal = QStringLiteral("Lock: Permission denied");

// What holds the link while a command runs, as the messages about it name it.
LinkWork WorkOfCommand(int code)
{
    switch (code) {
    case CmdReadEnergyHistory:
    case CmdWriteEnergyHistory: return LinkWork::Transfer;
    case CmdSyncClock: return LinkWork::ClockSync;
    case CmdSaveGridSettings:
    case CmdLoadGridSettings: return LinkWork::DumpUpload;
    case CmdScanIds: return LinkWork::Scan;
    default: return LinkWork::Commands;
    }
}

// A post meant for one inverter that finds "Broadcast" chosen when its turn comes is dropped with
// the reason, never sent to every inverter nor, unsaid, to the inverter shown alone. (A choice
// changed after the click drops every post before this; this stands for the commands' own rule.)
QString OneInverterOnly(int code, int address)
{
    QString why;
    switch (code) {
    case CmdWriteRegisterCurrentId:
    case CmdWriteRegisterPair:
    case CmdConstVoltOn:
    case CmdResetEnergy:
    case CmdClearCloudRegisters:
    case CmdPowerLimitPreset:
    case CmdGridUnlock:
    case CmdWriteEnergyHistory:
    case CmdDryContactTestOn:
    case CmdDryContactTestOff:
    case CmdGainSelectInput:
    case CmdGainLowVoltage:
    case CmdGainLowCurrent:
    case CmdGainLowPower:
    case CmdGainHighVoltage:
    case CmdGainHighCurrent:
    case CmdGainHighPower:
    case CmdGainIndexSelect:
    case CmdGainWrite:
    case CmdEnableStringCurrentDc12:
        why = settings::kShownInverterRefusal;
        break;
    case CmdSetRunStateMode:
    case CmdWriteBitsCurrentId:
        why = settings::kBroadcastRefusal;
        break;
    case CmdWriteRegister:
        if (address == settings::kInverterAddressRegister)
            why = settings::kAddressBroadcastRefusal;
        break;
    default:
        break;
    }
    return why;
}

// Commands that walk every inverter found whatever the click chose: neither a double-click nor
// the Single/Broadcast choice changes where they go.
bool WalksEveryInverterFound(int code)
{
    return code == CmdScanIds || code == CmdSyncClock || code == CmdSaveGridSettings || code == CmdLoadGridSettings;
}

} // namespace

void TForm_Main::NotePostTarget(const TComponent* clicked)
{
    PostedFor = PostTarget{Link.SlaveId, Radio_CmdBroadcast->Checked(), CommandName(clicked)};
}

namespace {

QString Quoted(const QString& words) { return QStringLiteral("\"%1\"").arg(words); }

// A caption as the window shows it ("&&" is one "&", a lone "&" marks a key and is not shown).
QString Shown(QString caption)
{
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return caption.simplified();
}

// The caption that names a control's row: the nearest static caption to its left whose line
// holds the control's middle. A picture is named by the caption under it.
QString RowCaption(const TControl& c)
{
    const TWinControl* parent = c.Parent();
    if (!parent)
        return {};
    const bool picture = dynamic_cast<const TImage*>(&c) != nullptr;
    const int middleY = c.Top() + c.Height() / 2;
    const int middleX = c.Left() + c.Width() / 2;
    const TLabel* best = nullptr;
    int bestGap = 0;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        const auto* label = dynamic_cast<const TLabel*>(parent->Controls(i));
        if (!label || !label->Visible())
            continue;
        // A caption that holds no word ("~" between two lists) names nothing.
        const QString caption = label->Caption();
        if (std::none_of(caption.begin(), caption.end(), [](QChar ch) { return ch.isLetterOrNumber(); }))
            continue;
        int gap = -1;
        if (picture) {
            if (label->Top() >= c.Top() + c.Height() - 2 && label->Left() <= middleX &&
                middleX < label->Left() + label->Width())
                gap = label->Top() - (c.Top() + c.Height());
        } else if (label->Tag() == 1 && label->Left() < c.Left() && label->Top() <= middleY &&
                   middleY < label->Top() + label->Height()) {
            gap = c.Left() - label->Left();
        }
        if (gap >= 0 && (!best || gap < bestGap)) {
            best = label;
            bestGap = gap;
        }
    }
    return best ? Shown(best->Caption()) : QString();
}

// What the control itself shows as its name: a button's or box's caption, a picture's hint.
QString OwnCaption(const TControl& c)
{
    if (dynamic_cast<const TButton*>(&c) || dynamic_cast<const TSpeedButton*>(&c) ||
        dynamic_cast<const TButtonControl*>(&c))
        return Shown(c.Caption());
    if (dynamic_cast<const TImage*>(&c) && c.ShowHint())
        return c.Hint().simplified();   // a hint shows "&" as it is
    return {};
}

} // namespace

QString TForm_Main::CommandName(const TComponent* clicked) const
{
    const auto* control = dynamic_cast<const TControl*>(clicked);
    if (!control)
        return CaptionInLanguage(QStringLiteral("the command clicked before"));
    QStringList parts;
    for (const TWinControl* up = control->Parent(); up; up = up->Parent()) {
        const int index = design::GroupPanelIndex(up->Name());
        if (index >= 0) {
            const TLabel* title = GroupTitles[static_cast<size_t>(index)];
            parts << Shown(title ? title->Caption() : QString::fromUtf8(design::GroupPanels()[static_cast<size_t>(index)].title));
            break;
        }
    }
    // A control in a box of its own (a pair of radio buttons) takes the caption of the box's row.
    QString row;
    for (const TControl* c = control; c && row.isEmpty(); c = c->Parent()) {
        row = RowCaption(*c);
        if (c->Parent() && design::GroupPanelIndex(c->Parent()->Name()) >= 0)
            break;
    }
    for (const QString& part : {row, OwnCaption(*control)})
        if (!part.isEmpty() && (parts.isEmpty() || parts.last() != part))
            parts << part;
    parts.removeAll(QString());
    return parts.isEmpty() ? CaptionInLanguage(QStringLiteral("the command clicked before")) : parts.join(QStringLiteral(" > "));
}

bool TForm_Main::RefusedWhilePostWaits()
{
    // Without an open link no turn comes: a post then is dropped when the link opens.
    if (Link.CommandCode == 0 || OpenPort->Enabled())
        return false;
    const QString waiting = PostedFor ? PostedFor->name : CaptionInLanguage(QStringLiteral("the command clicked before"));
    MessageBox(CaptionInLanguage(QStringLiteral("Not taken: \"%1\" is still waiting for its turn, and goes as it was clicked. "
                                                "Please give this command again once it has gone."))
                   .arg(waiting));
    return true;
}

bool TForm_Main::PostCommand(int code, const TComponent* clicked)
{
    if (RefusedWhilePostWaits())
        return false;
    Link.CommandCode = code;
    NotePostTarget(clicked);
    return true;
}

bool TForm_Main::DropsRetargetedPost(const std::optional<PostTarget>& target)
{
    if (!target || WalksEveryInverterFound(Link.CommandCode))
        return false;
    // A value read from, converted for or meant for the target of the click never goes to
    // another one: the user chose the new target after the click and may not know the post
    // was still waiting.
    QString chosen;
    if (target->broadcast != Radio_CmdBroadcast->Checked())
        chosen = Quoted(Shown((target->broadcast ? Radio_SendSingle : Radio_CmdBroadcast)->Caption()));
    else if (target->slave != Link.SlaveId)
        chosen = CaptionInLanguage(QStringLiteral("another inverter"));
    else
        return false;
    MessageBox(CaptionInLanguage(QStringLiteral("Not sent: \"%1\", as %2 was chosen after the click, before the command's turn. "
                                                "Please give the command again."))
                   .arg(target->name, chosen));
    Link.CommandCode = 0;
    return true;
}

void TForm_Main::DropWaitingPost(PostDrop why)
{
    // Only a post on an open link waits for a turn; one that has begun to run is no longer
    // waiting (it takes its target when it starts) and is left to end as it does.
    if (Link.CommandCode == 0 || !PostedFor || OpenPort->Enabled())
        return;
    const PostTarget target = *std::exchange(PostedFor, std::nullopt);
    Link.CommandCode = 0;
    SettleClaim();
    ShowGainInputHeld();
    if (why == PostDrop::ModeChosen) {
        MessageBox(CaptionInLanguage(QStringLiteral("Not sent: \"%1\", as %2 was chosen after the click, before the command's turn. "
                                                    "Please give the command again."))
                       .arg(target.name, CaptionInLanguage(QStringLiteral("another mode"))));
        return;
    }
    const QString button = why == PostDrop::Close ? ClosePort->Caption() : Label2003->Caption();
    MessageBox(CaptionInLanguage(QStringLiteral("Not sent: \"%1\", as %2 was clicked before the command's turn. "
                                                "Please give the command again."))
                   .arg(target.name, Quoted(Shown(button))));
}

bool TForm_Main::LinkHeld() const
{
    return Link.Held() || UpgradeLoadBusy() || (PollRunning && FirmwarePageFlag == 1);
}

bool TForm_Main::RefusedWhileLinkHeld()
{
    if (!LinkHeld())
        return false;
    const QString work = LinkWorkName(Link.Held() ? Link.Holder() : UpgradeLoadBusy() ? LinkWork::Survey : LinkWork::LastPoll,
                                      MainHost);
    MessageBox(CaptionInLanguage(QStringLiteral("Please wait until %1 has ended")).arg(work));
    return true;
}

bool TForm_Main::SwitchPostRefused()
{
    if (WriteLocked()) {
        MessageBox(CaptionInLanguage(kLockRefusal));
        return true;
    }
    return false;
}

void TForm_Main::GuardHeaderButtons()
{
    for (TControl* button : std::initializer_list<TControl*>{OpenPort, Image_Firmware, Image_SyncClock, Image_SaveGridSet,
                                                             Image_OpenGridSet, Image_VantoSun, Image_SunVanto}) {
        button->OnClick = [this, own = button->OnClick](TObject* sender) {
            if (!RefusedWhileLinkHeld() && own)
                own(sender);
        };
    }
}

int TForm_Main::ExecutePendingCommand()
{
    // No click runs another operation or changes the target inside this command's waits.
    int result = 0;
    {
        const LinkWork work = WorkOfCommand(Link.CommandCode);
        // A command stopped under way is named as one still waiting is, by what was clicked.
        const std::optional<QString> clicked = PostedFor ? std::optional<QString>(PostedFor->name) : std::nullopt;
        const LinkHold hold(Link, work);
        result = RunPendingCommand();
        if (work == LinkWork::Commands && clicked && Link.Stopped() && Link.StoppedRequests() > 0) {
            const QString stopped = Link.TakeStoppedMessage();
            if (!stopped.isEmpty())
                MainHost.ShowMessage(CaptionInLanguage(QStringLiteral("%1: %2 was stopped before it completed"))
                                         .arg(LinkStopName(Link.StopCause(), MainHost), Quoted(*clicked)));
        }
    }
    // An input select that did not go, or was not taken, leaves its box on the input held.
    ShowGainInputHeld();
    RunDeferredActions();
    return result;
}

int TForm_Main::RunPendingCommand()
{
    Modbus& m = Link;
    auto value = [&m] { return static_cast<int>(static_cast<std::uint16_t>(m.CommandValue)); };
    const bool broadcast = Radio_CmdBroadcast->Checked();
    const std::optional<PostTarget> target = std::exchange(PostedFor, std::nullopt);

    // The scan and the clock synchronisation run even under the write lock.
    if (m.CommandCode == CmdScanIds) {
        if (Form_wait)
            Form_wait->Show();
        RebuildTree();
        m.CommandCode = 0;
        if (Form_wait)
            Form_wait->Close();
        return 0;
    }
    if (m.CommandCode == CmdSyncClock)
        return RunSyncClock();
    if (WriteLocked()) {
        MessageBox(CaptionInLanguage(kLockRefusal));
        return 0;
    }
    if (DropsStaleMaxPowerPost() || DropsRetargetedPost(target))
        return 0;

    // The code is read afresh before each test: a write that turns into its broadcast form is
    // carried on by the later test.
    if (m.CommandCode == CmdWriteCoil) {
        if (m.CommandValue == 1)
            m.CommandValue = static_cast<std::int16_t>(0xFF00 - 0x10000);
        if (broadcast) {
            m.CommandCode = CmdBroadcastCoil;
        } else {
            m.Request(m.CommandAddress, value(), 5);
            m.CommandCode = 0;
        }
        Time().Sleep(kCoilPauseMs);
    }
    if (const QString why = broadcast ? OneInverterOnly(m.CommandCode, m.CommandAddress) : QString(); !why.isEmpty()) {
        MessageBox(settings::InWindowWords(Settings, why));
        m.CommandCode = 0;
        return 0;
    }
    if (m.CommandCode == CmdWriteRegister) {
        if (broadcast) {
            m.CommandCode = CmdBroadcastRegister;
        } else {
            m.Request(m.CommandAddress, value(), 6);
            m.CommandCode = 0;
        }
    }
    if (m.CommandCode == CmdWriteRegisterCurrentId) {
        m.Request(m.CommandAddress, value(), 6);
        m.CommandCode = 0;
        Time().Sleep(kCoilPauseMs);
    }
    if (m.CommandCode == CmdBroadcastCoil || m.CommandCode == CmdBroadcastRegister) {
        const std::uint8_t fc = m.CommandCode == CmdBroadcastCoil ? 5 : 6;
        const std::uint8_t saved = m.SlaveId;
        const int address = m.CommandAddress;
        const int count = TargetCount();
        WalkReport report;
        for (int k = 1; k <= count && !WalkStopped(report, k, count); ++k) {
            SelectTarget(k);
            // A request the link failed under was not the inverter's answer: the walk stopped
            // there, and the stop says why.
            if (m.Request(address, value(), fc) != 0)
                report.StoppedAt(m.SlaveId);
            else
                report.Add(m.SlaveId, WriteOutcome(m, address, value(), fc));
        }
        RestoreSelection(saved);
        m.CommandCode = 0;
        // The value label turns blue from the current inverter's read-back alone: an inverter
        // that did not take the write is named here.
        SayWalkReport(report, CaptionInLanguage(fc == 5 ? QStringLiteral("Broadcast write to coil %1")
                                                        : QStringLiteral("Broadcast write to register %1"))
                                  .arg(address));
    }
    if (m.CommandCode == CmdWriteRegisterPair) {
        // A window's stop means something only with its start: it goes once the start was taken.
        const int first = m.CommandAddress;
        m.CommandCode = 0;
        if (WriteSequenceTold(m, CaptionInLanguage(QStringLiteral("Write to registers %1, %2")).arg(first).arg(first + 1),
                              {{first, value()}, {first + 1, static_cast<std::uint16_t>(m.CommandValue2)}}))
            return 1;
    }
    RunGridSettingsCommand();   // 420, 421
    if (m.CommandCode == CmdReadEnergyHistory || m.CommandCode == CmdWriteEnergyHistory) {
        // Read and write, day and month history: every request to the inverter it started with.
        const LinkTargetPin pin(m);
        return RunEnergyTransfer();
    }
    // The fixed sequences (codes 10, 40, 41, 42, 166, 410, 411, 417, 418, 420, 421, 440, 595,
    // 648, 800, 801, 1000 to 1007, 1931) join here in that order.
    if (const int result = RunStatusSequence(); result >= 0) {   // 10, 40, 41, 42, 166, 595, 1000 to 1007
        m.CommandCode = 0;
        return result;
    }
    // The command as the window named it when it was clicked (for its messages).
    const QString clicked = target && !target->name.isEmpty()
                                ? target->name
                                : CaptionInLanguage(QStringLiteral("Write to register %1")).arg(m.CommandAddress);
    if (m.CommandCode == CmdSetRunStateMode)
        return settings::ExecuteRunStateMode(m, clicked);
    if (m.CommandCode == CmdWriteBitsCurrentId)
        return settings::ExecuteWordBits(m, clicked);
    RunOnSiteRepairCommand();   // 440
    if (m.CommandCode == CmdDryContactTestOn || m.CommandCode == CmdDryContactTestOff ||
        m.CommandCode == CmdEnableStringCurrentDc12)
        return RunLiveValueCommand();
    if (m.CommandCode == CmdProtocolSunSpec || m.CommandCode == CmdProtocolNative)
        return RunProtocolSwitch();

    m.CommandCode = 0;
    return 0;
}
