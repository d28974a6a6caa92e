// The live-value readers as the polling loop calls them, and the command sequences of the
// live-value panels' buttons.
#include "app/Main.h"
#include "app/WordTold.h"

#include "link/WriteSequence.h"
#include "vcl/Services.h"

using namespace vcl;

namespace {

// Relay 1 of the multi-function relays and the settings store.
constexpr int kRelay1Function = 52738;          // 0xCE02
constexpr int kRelay1PowerProduction = 52742;   // 0xCE06
constexpr int kCountryCode = 797;               // 0x31D
constexpr int kRelayPowerProductionFunction = 2;
constexpr int kStringCurrentConfig = 48931;     // 0xBF23 .. 0xBF25
constexpr int kStringCurrentDc12 = 0x0909;
constexpr int kStoreSettings = 24665;           // 0x6059
constexpr int kStoreSettingsValue = 0x55AA;
constexpr int kStorePauseMs = 2000;

} // namespace

int TForm_Main::ReadTemperature1(std::uint8_t stop) { return groups::ReadTemperature(Link, Readers, LiveLabels, 0, stop); }
int TForm_Main::ReadTemperature2(std::uint8_t stop) { return groups::ReadTemperature(Link, Readers, LiveLabels, 1, stop); }
int TForm_Main::ReadOutputEnergy(std::uint8_t stop) { return groups::ReadOutputEnergy(Link, Readers, LiveLabels, stop); }
int TForm_Main::ReadAcPhase1(std::uint8_t stop) { return groups::ReadAcPhase(Link, Readers, OutputLabels, 0, stop); }
int TForm_Main::ReadAcPhase2(std::uint8_t stop) { return groups::ReadAcPhase(Link, Readers, OutputLabels, 1, stop); }
int TForm_Main::ReadAcPhase3(std::uint8_t stop) { return groups::ReadAcPhase(Link, Readers, OutputLabels, 2, stop); }
int TForm_Main::ReadInternalMeter(std::uint8_t stop) { return groups::ReadInternalMeter(Link, Readers, LiveLabels, stop); }
int TForm_Main::ReadLnSt(std::uint8_t stop) { return groups::ReadLnSt(Link, Readers, LiveLabels, stop); }
int TForm_Main::ReadInput1to6(std::uint8_t stop) { return groups::ReadInput1to6(Link, Readers, LiveLabels, OutputLabels, stop); }
int TForm_Main::ReadInput7to12(std::uint8_t stop) { return groups::ReadInput7to12(Link, Readers, LiveLabels, OutputLabels, stop); }
int TForm_Main::ReadStringCurrent(std::uint8_t stop) { return groups::ReadStringCurrent(Link, Readers, LiveLabels, stop); }
int TForm_Main::ReadAdcCount(std::uint8_t stop) { return groups::ReadAdcCount(Link, Readers, LiveLabels, stop); }
int TForm_Main::ReadBusVoltage(std::uint8_t stop) { return groups::ReadBusVoltage(Link, Readers, LiveLabels, stop); }
int TForm_Main::ReadTotalBus(std::uint8_t stop) { return groups::ReadTotalBus(Link, Readers, LiveLabels, stop); }
int TForm_Main::ReadTotalPower(std::uint8_t stop)
{
    return groups::ReadTotalPower(Link, Readers, LiveLabels, OutputLabels, ReactiveSign, stop);
}
int TForm_Main::ReadTestValue(std::uint8_t stop) { return groups::ReadTestValue(Link, Readers, LiveLabels, stop); }
int TForm_Main::ReadDcRelayTimes(std::uint8_t stop) { return groups::ReadDcRelayTimes(Link, Readers, LiveLabels, stop); }
int TForm_Main::ReadLoad1(std::uint8_t stop) { return groups::ReadLoad(Link, Readers, LiveLabels, 0, stop); }
int TForm_Main::ReadLoad2(std::uint8_t stop) { return groups::ReadLoad(Link, Readers, LiveLabels, 1, stop); }
int TForm_Main::ReadStandAlone3P(std::uint8_t stop) { return groups::ReadStandAlone3P(Link, Readers, LiveLabels, stop); }
int TForm_Main::ReadMaxOutput(std::uint8_t stop) { return groups::ReadMaxOutput(Link, Readers, LiveLabels, stop); }
int TForm_Main::ReadMaxInput(std::uint8_t stop) { return groups::ReadMaxInput(Link, Readers, LiveLabels, stop); }

int TForm_Main::RunLiveValueCommand()
{
    Modbus& m = Link;
    const int code = m.CommandCode;
    m.CommandCode = 0;
    LinkHost& host = m.Host();
    const QString testName = host.Tr(QStringLiteral("Dry-contact test"));
    // The buttons follow what the inverter holds: ON while it does not hold the test's function,
    // OFF while it does, and both while nobody can tell (a start whose first word went unanswered).
    const auto showButtons = [this](bool on, bool off) {
        if (auto* b = dynamic_cast<TControl*>(FindComponent(QStringLiteral("Btn_DryContactTest3PON"))))
            b->SetEnabled(on);
        if (auto* b = dynamic_cast<TControl*>(FindComponent(QStringLiteral("Btn_DryContactTest3POFF"))))
            b->SetEnabled(off);
    };
    const int id = m.SlaveId;
    switch (code) {
    case CmdDryContactTestOn: {
        // The function OFF restores is relay 1's own, read from this inverter now, before anything
        // is written; never what a label shows (another relay, another inverter, or nothing read).
        // While this inverter may still hold the test, the function read at its start stays: read
        // now, it would be the test's own.
        if (!DryContactOwnFunction.contains(id)) {
            if (m.Request(kRelay1Function, 1, 3) != 0)
                return 1;
            const WordRead read = ReadHoldingWord(m);
            if (!read.word) {
                host.ShowMessage(host.Tr(QStringLiteral("%1: relay 1's function not read from ID %2 (%3); nothing written"))
                                     .arg(testName)
                                     .arg(id)
                                     .arg(WordOutcomeText(host, read.outcome)));
                return 0;
            }
            DryContactOwnFunction[id] = *read.word;
        }
        // The relay's power-production word means something only with that function chosen.
        const std::vector<WriteStep> steps{{kRelay1Function, kRelayPowerProductionFunction}, {kRelay1PowerProduction, 1}};
        const WriteSequenceOutcome out = WriteInOrder(m, steps);
        if (out.Held() > 0) {
            showButtons(false, true);
        } else if (!out.linkFailed && out.stop.result == WordResult::Refused) {
            // The inverter refused the test's function: it holds its own, and the next start
            // reads it again.
            DryContactOwnFunction.erase(id);
            showButtons(true, false);
        } else {
            showButtons(true, true);
        }
        return TellSequence(m, testName, out, steps);
    }
    case CmdDryContactTestOff: {
        const auto own = DryContactOwnFunction.find(id);
        if (own == DryContactOwnFunction.end()) {
            // No start of the test read this inverter's relay function: nothing to restore it to.
            host.ShowMessage(host.Tr(QStringLiteral("Dry-contact test end: relay 1's own function of ID %1 was not read by a "
                                                    "start of the test; nothing written"))
                                 .arg(id));
            showButtons(true, false);
            return 0;
        }
        // Each word restores one setting on its own, so each is tried whatever the one before
        // got. The test has ended only when the inverter holds all three (a word echoed late
        // included): until then OFF stays usable, to try again.
        const std::pair<int, int> words[] = {{kRelay1Function, own->second}, {kRelay1PowerProduction, 0}, {kCountryCode, 0}};
        QStringList notTaken;
        QStringList late;
        for (const auto& [reg, word] : words) {
            if (m.Request(reg, word & 0xFFFF, 6) != 0)
                return 1;
            const WordOutcome outcome = WriteOutcome(m, reg, word, 6);
            if (outcome.result == WordResult::TakenLate)
                late << host.Tr(QStringLiteral("register %1")).arg(reg);
            else if (!outcome.Holds())
                notTaken << host.Tr(QStringLiteral("register %1 %2")).arg(reg).arg(WordOutcomeText(host, outcome));
        }
        if (notTaken.isEmpty()) {
            DryContactOwnFunction.erase(own);
            showButtons(true, false);
            if (!late.isEmpty())
                host.ShowMessage(host.Tr(QStringLiteral("Dry-contact test end: taken late by ID %1: %2"))
                                     .arg(id)
                                     .arg(late.join(QStringLiteral(", "))));
            return 0;
        }
        showButtons(false, true);
        host.ShowMessage(host.Tr(QStringLiteral("Dry-contact test end: not taken by ID %1: %2; the test is not ended"))
                             .arg(id)
                             .arg(notTaken.join(QStringLiteral(", "))));
        return 0;
    }
    case CmdEnableStringCurrentDc12:
        // The settings are stored only once the whole configuration was taken.
        return WriteSequenceTold(m, QStringLiteral("String current DC12"),
                                 {{kStringCurrentConfig, kStringCurrentDc12},
                                  {kStringCurrentConfig + 1, 0},
                                  {kStringCurrentConfig + 2, 0, 6, kStorePauseMs},
                                  {kStoreSettings, kStoreSettingsValue}});
    default:
        return 0;
    }
}
