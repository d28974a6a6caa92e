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
    // Each write goes to the current inverter only; a failed link stops the sequence there. The
    // test's end restores each word on its own; the words of a start go in order, each only once
    // the one before it was taken.
    const auto switchTest = [this](bool on) {
        if (auto* b = dynamic_cast<TControl*>(FindComponent(QStringLiteral("Btn_DryContactTest3PON"))))
            b->SetEnabled(!on);
        if (auto* b = dynamic_cast<TControl*>(FindComponent(QStringLiteral("Btn_DryContactTest3POFF"))))
            b->SetEnabled(on);
    };
    switch (code) {
    case CmdDryContactTestOn: {
        // Relay 1's function as shown ("3: External Load Control"): its first digit, 0 for "??".
        const auto* shown = dynamic_cast<TControl*>(FindComponent(QStringLiteral("Label_MultiRelay1")));
        DryContactRelayNumber = StrToIntSafe(shown ? shown->Caption().left(1) : QString());
        // The relay's power-production word means something only with that function chosen.
        const std::vector<WriteStep> steps{{kRelay1Function, kRelayPowerProductionFunction}, {kRelay1PowerProduction, 1}};
        const WriteSequenceOutcome out = WriteInOrder(m, steps);
        // The buttons follow what the inverter holds, not the click: once it took the relay's
        // test function, the test is on until OFF restores it (a second ON would keep that test
        // function as the relay's own).
        if (out.taken > 0)
            switchTest(true);
        return TellSequence(m, QStringLiteral("Dry-contact test"), out, steps);
    }
    case CmdDryContactTestOff: {
        // Each word restores one setting on its own, so each is tried whatever the one before
        // got. The test has ended only when the inverter took all three: until then OFF stays
        // usable, to try again.
        const std::pair<int, int> words[] = {
            {kRelay1Function, DryContactRelayNumber}, {kRelay1PowerProduction, 0}, {kCountryCode, 0}};
        QStringList notTaken;
        for (const auto& [reg, word] : words) {
            if (m.Request(reg, word & 0xFFFF, 6) != 0)
                return 1;
            const WordOutcome outcome = WordOutcomeOfReply(m, reg, word, 6);
            if (!outcome.Holds())
                notTaken << m.Host().Tr(QStringLiteral("register %1 %2")).arg(reg).arg(WordOutcomeText(m.Host(), outcome));
        }
        if (notTaken.isEmpty()) {
            switchTest(false);
            return 0;
        }
        m.Host().ShowMessage(m.Host()
                                 .Tr(QStringLiteral("Dry-contact test end: not taken by ID %1: %2; the test is not ended"))
                                 .arg(m.SlaveId)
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
