// The fixed sequences that the status and service groups post (constant voltage on, energy
// reset, cloud registers back to default, the 2.5 kW preset, grid unlock, the maximum power
// broadcast) and the input gain calibration. They run in the executor, between two polling
// cycles; their pauses block without pumping the window.
#include "app/Main.h"
#include "app/StatusSettings.h"
#include "app/WordTold.h"

#include "link/WalkReport.h"
#include "link/WriteSequence.h"
#include "vcl/Services.h"

#include <algorithm>

using namespace vcl;

namespace {

constexpr int kOn = 0xFF00;
constexpr int kCoilPauseMs = 500;
constexpr int kPresetPauseMs = 200;

// The ADC counts of the calibrated input (AdcWindow, behind PageSelect) and the gain registers.
constexpr int kAdcCounts = 1068;       // 1068 voltage, 1069 current, 1070 power
constexpr int kGainIndexRegister = 33536;
constexpr int kHighGain = 33537;       // + 3 q: high gain, boundary count, low gain of quantity q
constexpr int kPageSelect = 800;
constexpr int kFirstInputPage = 48;
constexpr int kGainOne = 4096;

// The calibrated input's words: the gain registers' input (33536) and the ADC page (800). The
// gains of a point land on whatever input 33536 holds, and its count comes from whatever page 800
// holds, so both go right before each point, in order, each only once the one before was echoed.
std::vector<WriteStep> InputSelection(int index)
{
    const int word = (index + kFirstInputPage) & 0xFFFF;
    return {{kGainIndexRegister, word}, {kPageSelect, word}};
}

// A computed gain or boundary that is 0 or does not fit its register is not written, nor
// anything else of its point: the user is told which.
bool RefusedGain(Modbus& m, const std::vector<WriteStep>& steps)
{
    for (const WriteStep& s : steps) {
        QString text;
        if (!FitsRegisterWord(s.value))
            text = m.Host()
                       .Tr(QStringLiteral("Gain calibration: %1 for register %2 does not fit a register word (0 to 65535); "
                                          "nothing of this point written"))
                       .arg(s.value)
                       .arg(s.reg);
        else if (s.value == 0)
            text = m.Host()
                       .Tr(QStringLiteral("Gain calibration: the gain for register %1 works out at 0; nothing of this point written"))
                       .arg(s.reg);
        if (!text.isEmpty()) {
            m.Host().ShowMessage(text);
            return true;
        }
    }
    return false;
}

} // namespace

int TForm_Main::RunStatusSequence()
{
    Modbus& m = Link;
    const int value = m.CommandValue;   // sign-extended
    auto coil = [&m](int reg) { m.Request(reg, kOn, 5); };

    switch (m.CommandCode) {
    case CmdConstVoltOn:
        // The mode word goes only once 824 has been cleared.
        return WriteSequenceTold(m, QStringLiteral("Const. Volt"), {{824, 0}, {825, 1024}});
    case CmdResetEnergy:
        coil(24628);
        Time().Sleep(kCoilPauseMs);
        coil(24629);
        return 0;
    case CmdClearCloudRegisters:
        for (int c : {24628, 24629, 24624, 24597, 24643}) {
            coil(c);
            Time().Sleep(kCoilPauseMs);
        }
        {
            // 60567 writes the entry 60566 selects: an entry is written only once the inverter
            // took its selection, or the value would land in the entry selected before.
            std::vector<WriteStep> steps{{60416, 512}, {60416, 1024}, {60566, 0xFF00}, {60567, 0x55AA}};
            for (int j = 0; j < 20; ++j) {
                steps.push_back({60566, j});
                steps.push_back({60567, 0});
            }
            return WriteSequenceTold(m, QStringLiteral("Cloud registers reset"), steps);
        }
    case CmdPowerLimitPreset: {
        // The power and the model designation belong together, and the designation's words make
        // one name: each goes only once the one before it was taken.
        std::vector<WriteStep> steps{{33595, 2500, 6, kPresetPauseMs}};
        // The model designation, two characters a register, the first in the high byte.
        const char model[] = "Q7.0_384";
        for (int k = 0; k < 4; ++k) {
            const int word = static_cast<unsigned char>(model[2 * k]) << 8 | static_cast<unsigned char>(model[2 * k + 1]);
            steps.push_back({44032 + k, word, 6, kPresetPauseMs});
        }
        for (int k = 4; k < 8; ++k)
            steps.push_back({44032 + k, 0});
        return WriteSequenceTold(m, QStringLiteral("2.5 kW preset"), steps);
    }
    case CmdGridUnlock:
        // 48384 is written only with the grid settings unlocked.
        return WriteSequenceTold(m, QStringLiteral("Grid unlock"), {{25411, 1, 6, kPresetPauseMs}, {48384, 1}});
    case CmdBroadcastMaxPower: {
        // Each inverter takes the watts in its own power unit. Its scale descriptor is read for
        // the division only: the window's factors stay those of the current inverter, and an
        // inverter whose descriptor did not come, or whose unit cannot hold the watts exactly,
        // is left alone.
        const int watts = static_cast<std::uint16_t>(m.CommandValue);
        const int address = m.CommandAddress;
        const std::uint8_t saved = m.SlaveId;
        const int count = TargetCount();
        WalkReport report;
        for (int k = 1; k <= count && !WalkStopped(report, k, count); ++k) {
            SelectTarget(k);
            // A request the link failed under was not the inverter's answer: the walk stopped
            // there, and the stop says why.
            if (m.Request(40988, 8, 4) != 0) {
                report.StoppedAt(m.SlaveId);
                continue;
            }
            if (!groups::Accepted(m, 4) || m.Reply[2] != 16) {
                report.Missed(m.SlaveId);
                continue;
            }
            const int mode = groups::Word(m, 0);
            int power = 1;
            DecodeScaleDescriptor(groups::Word(m, 7), &mode, nullptr, &power, nullptr, nullptr, nullptr);
            // Watts between two of the inverter's steps would be stored as the step below, a
            // value nobody entered: that inverter keeps what it held, and the report names it.
            const int step = std::max(power, 1);
            if (watts % step != 0) {
                report.NotWritten(m.SlaveId, CaptionInLanguage(QStringLiteral("steps of %1 W")).arg(step));
                continue;
            }
            const int unit = watts / step;
            if (m.Request(address, unit, 6) != 0)
                report.StoppedAt(m.SlaveId);
            else
                report.Add(m.SlaveId, WriteOutcome(m, address, unit, 6));
        }
        RestoreSelection(saved);
        SayWalkReport(report, QStringLiteral("Max. Power"));
        return 0;
    }
    case CmdGainSelectInput: {
        // The input's gains and its ADC page; the page stays chosen until a reader pages. The
        // boxes show the new input once the inverter holds it in 33536.
        const int index = std::clamp(value, 0, 17);
        const std::vector<WriteStep> steps = InputSelection(index);
        return TellSequence(m, m.Host().Tr(QStringLiteral("Gain calibration input")), WriteGainInput(steps, index), steps);
    }
    case CmdGainIndexSelect: {
        const std::vector<WriteStep> steps{{kGainIndexRegister, m.CommandValue & 0xFFFF}};
        return TellSequence(m, m.Host().Tr(QStringLiteral("Gain Index")), WriteGainInput(steps, -1), steps);
    }
    case CmdGainWrite: {
        // The gain goes to the input the gains panel's box shows now, right after that input.
        const int gain = m.CommandAddress - kHighGain;
        const QString command = m.Host().Tr(groups::GainCaption(gain));
        auto* box = dynamic_cast<TComboBox*>(FindComponent(QStringLiteral("Combo_GainIndex")));
        const int item = box ? box->ItemIndex() : -1;
        if (item < 0 || item >= static_cast<int>(std::size(groups::kGainIndexItems))) {
            MessageBox(CaptionInLanguage(settings::kNoGainInput));
            return 0;
        }
        const std::vector<WriteStep> steps{{kGainIndexRegister, groups::kGainIndexItems[item].index},
                                           {m.CommandAddress, m.CommandValue & 0xFFFF}};
        return TellSequence(m, command, WriteGainInput(steps, -1), steps);
    }
    case CmdGainLowVoltage:
    case CmdGainLowCurrent:
    case CmdGainLowPower:
    case CmdGainHighVoltage:
    case CmdGainHighCurrent:
    case CmdGainHighPower:
        return RunCalibrationPoint();
    default:
        return -1;
    }
}

int TForm_Main::RunCalibrationPoint()
{
    Modbus& m = Link;
    LinkHost& host = m.Host();
    const QString command = host.Tr(QStringLiteral("Gain calibration"));
    const bool high = m.CommandCode >= CmdGainHighVoltage;
    const int q = m.CommandCode - (high ? CmdGainHighVoltage : CmdGainLowVoltage);
    const int reference = m.CommandValue;   // sign-extended
    // The point goes to the input its box shows now, whatever was picked before.
    auto* box = dynamic_cast<TComboBox*>(FindComponent(QStringLiteral("Combo_GainSelect")));
    const int index = box ? box->ItemIndex() : -1;
    if (index < 0 || index >= 18) {
        MessageBox(CaptionInLanguage(settings::kNoCalibrationInput));
        return 0;
    }
    if (reference < 0) {
        host.ShowMessage(host.Tr(QStringLiteral("Gain calibration: the reference is below zero; nothing of this point written")));
        return 0;
    }
    // Its count is read right after its input and page were selected: a reader of the ADC panel
    // pages the same window between two commands.
    const std::vector<WriteStep> selection = InputSelection(index);
    const WriteSequenceOutcome out = WriteGainInput(selection, index);
    if (out.linkFailed)
        return 1;
    if (!out.Whole()) {
        host.ShowMessage(host.Tr(QStringLiteral("%1; nothing of this point written")).arg(SequenceReport(m, command, out, selection)));
        return 0;
    }
    if (m.Request(kAdcCounts + q, 1, 4))
        return 1;
    // A count that did not come is no count: nothing is computed from it.
    const bool read = groups::Accepted(m, 4);
    const int count = read ? groups::Word(m, 0) : 0;
    std::int32_t* r = m.CalibrationPoints[index];
    if (!high) {
        if (count == 0) {
            // No low point is left: a high point after it goes through zero.
            r[3 + q] = 0;
            r[q] = 0;
            MessageBox(CaptionInLanguage(QStringLiteral("Error - No ADC")));
            return 0;
        }
        // The low gain is worked out from this count: it goes only once the count was taken.
        const std::vector<WriteStep> gains{{kHighGain + 3 * q + 1, count},
                                           {kHighGain + 3 * q + 2, reference * kGainOne / count}};
        if (RefusedGain(m, gains))
            return 0;
        if (q == 0)
            MessageBox(QString::number(count));
        // A point whose gains the inverter did not take whole is no low point for a high point
        // to go from.
        const WriteSequenceOutcome written = WriteInOrder(m, gains);
        r[3 + q] = written.Whole() ? count : 0;
        r[q] = written.Whole() ? reference : 0;
        return TellSequence(m, command, written, gains);
    }
    // Without a low point the count itself is the span: a count of 0 is no ADC, as at the low
    // point, never "the low point's own".
    if (!read || (count == 0 && r[3 + q] == 0)) {
        MessageBox(CaptionInLanguage(QStringLiteral("Error - No ADC")));
        return 0;
    }
    const int span = count - r[3 + q];
    if (span == 0) {
        host.ShowMessage(host.Tr(QStringLiteral("Gain calibration: the count %1 is the low point's own, no gain can be worked "
                                                "out without a span; nothing of this point written"))
                             .arg(count));
        return 0;
    }
    const std::vector<WriteStep> gain{{kHighGain + 3 * q, (reference - r[q]) * kGainOne / span}};
    if (RefusedGain(m, gain))
        return 0;
    return WriteSequenceTold(m, command, gain);
}

WriteSequenceOutcome TForm_Main::WriteGainInput(const std::vector<WriteStep>& steps, int calibrationIndex)
{
    const WriteSequenceOutcome out = WriteInOrder(Link, steps);
    // 33536 goes first: once it was taken (late included) the inverter holds that input.
    if (out.Held() >= 1)
        GainInputWord = steps.front().value & 0xFFFF;
    // The calibration input is chosen once its page was taken with it.
    if (calibrationIndex >= 0 && out.Whole()) {
        Link.CalibrationIndex = calibrationIndex;
        groups::SetText(ServiceLabels.Calibrate.Selected, QString::number(static_cast<std::int16_t>(calibrationIndex)));
    }
    ShowGainInputHeld();
    return out;
}

void TForm_Main::ShowGainInputHeld()
{
    // A pick still waiting for its turn shows what the user picked until then.
    if (Link.CommandCode == CmdGainSelectInput || Link.CommandCode == CmdGainIndexSelect)
        return;
    if (auto* box = dynamic_cast<TComboBox*>(FindComponent(QStringLiteral("Combo_GainIndex"))))
        box->SetItemIndex(groups::GainIndexItemOf(GainInputWord));
    if (auto* box = dynamic_cast<TComboBox*>(FindComponent(QStringLiteral("Combo_GainSelect")))) {
        const int index = GainInputWord - kFirstInputPage;
        box->SetItemIndex(GainInputWord >= 0 && index >= 0 && index < box->Items()->Count() ? index : -1);
    }
}

// Another inverter may be addressed now: a link opened, a scan (whatever it found: the inverter
// under the first ID may be another one), a double-click in the tree, another inverter chosen
// while a group was read, the link lost. Nothing shown of the one before stays; each control
// shows what it shows before any read until it is read from the inverter now addressed:
//   - every label whose caption a reader writes: "??" (a group's own "???" where it has one);
//   - every status flag (derating causes, failed fans): silver; the protocol label: the name of
//     its switch, "Protocol", in the window's language;
//   - every control a reader shows, hides, enables or disables (a setting row the inverter may
//     lack, the protocol pictures, the dry-contact test's buttons: ON only);
//   - every radio button, check box and drop-down that showed a state: none shown;
//   - every typed entry of a setting row: emptied (it was typed for the inverter before);
//   - status panels 6 and 7 (scale factors, device type): "??", read again with the version;
//   - the gain input the inverter holds and the calibration's low points: not known.
// No caller clears any of these on its own: the readers declare what they write (ReadsCaption
// and its kin, groups/ReaderFrame.h), and this function is called at every change.
void TForm_Main::ShowInverterUnread()
{
    groups::ShowUnread(*this);
    Label_InvProtocol->SetCaption(CaptionInLanguage(Label_InvProtocol->Caption()));
    RereadScaleFactors();
    DryContactTestReadFor.reset();
    GainInputWord = -1;
    ShowGainInputHeld();
    // A low calibration point was measured on the inverter of its time: a high point of another
    // inverter, or of a later session, is worked out without it, never from another's count.
    for (auto& point : Link.CalibrationPoints)
        std::fill(std::begin(point), std::end(point), 0);
}
