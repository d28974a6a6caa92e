// The live-value readers as the polling loop calls them, and the command sequences of the
// live-value panels' buttons.
#include "app/Main.h"
#include "app/WordTold.h"

#include <algorithm>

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

namespace {

QString SerialKey(const QString& serial) { return QStringLiteral("SN ") + serial; }
QString AddressKey(int id) { return QStringLiteral("ID %1").arg(id); }
// Relay 1's functions: 0 Disable, 1 Fault/Error/Warning, 2 Power Production (the test's),
// 3 External Load Control, 4 Control External Fans. Any other word is none (another reply's
// word, taken for relay 1's).
bool IsRelayFunction(int word) { return word >= 0 && word <= 4; }

} // namespace

std::optional<int> TForm_Main::DryContactKeptFunction() const
{
    // A function kept by the address comes from a start made before the serial number was read
    // in this session: it is the latest start's.
    if (const auto kept = DryContactOwnFunction.find(AddressKey(Link.SlaveId)); kept != DryContactOwnFunction.end())
        return kept->second;
    const QString serial = AddressedSerialNumber();
    if (serial.isEmpty())
        return std::nullopt;
    if (const auto kept = DryContactOwnFunction.find(SerialKey(serial)); kept != DryContactOwnFunction.end())
        return kept->second;
    return std::nullopt;
}

void TForm_Main::KeepDryContactFunction(int function)
{
    ForgetDryContactFunction();
    const QString serial = AddressedSerialNumber();
    DryContactOwnFunction[serial.isEmpty() ? AddressKey(Link.SlaveId) : SerialKey(serial)] = function;
}

void TForm_Main::ForgetDryContactFunction()
{
    DryContactOwnFunction.erase(AddressKey(Link.SlaveId));
    if (const QString serial = AddressedSerialNumber(); !serial.isEmpty())
        DryContactOwnFunction.erase(SerialKey(serial));
}

void TForm_Main::TakeSerialNumber(int id, const QString& serial)
{
    SerialNumberId = id;
    SerialNumberRead = serial;
    // A start made on this inverter before it was recognised is later than any whose function
    // is kept under its serial number.
    if (const auto kept = DryContactOwnFunction.find(AddressKey(id)); kept != DryContactOwnFunction.end()) {
        DryContactOwnFunction[SerialKey(serial)] = kept->second;
        DryContactOwnFunction.erase(AddressKey(id));
    }
}

void TForm_Main::RelayOneRead(int function)
{
    // Another function than the test's: the test has ended, here or by other means, and nothing
    // kept is given back any more. The dry-contact buttons follow at their reader's next turn.
    if (function == kRelayPowerProductionFunction || !IsRelayFunction(function) || !DryContactKeptFunction())
        return;
    ForgetDryContactFunction();
    DryContactTestReadFor.reset();
}

int TForm_Main::RecogniseDryContactInverter()
{
    // A double-click in the read's waits chose another inverter (it counts as a change of the
    // scale factors' inverter): what was read names no inverter addressed now.
    const int epoch = ScaleFactorEpoch;
    const int id = Link.SlaveId;
    QString serial;
    if (groups::ReadSerialNumber(Link, &serial))
        return 1;
    if (!serial.isEmpty() && epoch == ScaleFactorEpoch && id == Link.SlaveId)
        TakeSerialNumber(id, serial);
    return 0;
}

void TForm_Main::ShowDryContactButtons(bool on, bool off)
{
    if (auto* b = dynamic_cast<TControl*>(FindComponent(QStringLiteral("Btn_DryContactTest3PON"))))
        b->SetEnabled(on);
    if (auto* b = dynamic_cast<TControl*>(FindComponent(QStringLiteral("Btn_DryContactTest3POFF"))))
        b->SetEnabled(off);
}

int TForm_Main::ReadDryContactTest(std::uint8_t stop)
{
    // Read once for each inverter addressed, and again once its serial number is known (a
    // function kept for it then tells that the test's function is the test's).
    if (DryContactTestReadFor == std::pair<int, QString>{Link.SlaveId, AddressedSerialNumber()})
        return 0;
    const int frame = groups::FrameStart(Link, stop, {groups::FindPanel(*this, QStringLiteral("Group_DryContactTest"))},
                                         QStringLiteral("Dry Test..."));
    if (frame >= 0)
        return frame;
    const int epoch = ScaleFactorEpoch;
    // The inverter is recognised here, whatever page is shown: the version panel that reads its
    // serial number may be on another.
    if (AddressedSerialNumber().isEmpty() && RecogniseDryContactInverter())
        return 1;
    if (Link.Request(kRelay1Function, 1, 3))
        return 1;
    // A word read for an inverter no longer addressed is read again in the next cycle.
    if (!groups::Accepted(Link, 3) || epoch != ScaleFactorEpoch)
        return 0;
    DryContactTestReadFor = std::pair<int, QString>{Link.SlaveId, AddressedSerialNumber()};
    // The buttons follow what the inverter holds: ON while relay 1 has another function than
    // the test's (the test ended, here or elsewhere: nothing kept is restored any more); OFF
    // while it has the test's and the latest start on this inverter read its own; both when
    // nobody can tell (the test's function may be the relay's own, or a test started where its
    // own function was not kept). A word that is no function of relay 1 forgets nothing.
    const int function = groups::Word(Link, 0);
    if (function != kRelayPowerProductionFunction) {
        if (IsRelayFunction(function))
            ForgetDryContactFunction();
        ShowDryContactButtons(true, false);
    } else if (DryContactKeptFunction()) {
        ShowDryContactButtons(false, true);
    } else {
        ShowDryContactButtons(true, true);
    }
    return 0;
}

std::optional<int> TForm_Main::AskRelayOneFunction(int id)
{
    LinkHost& host = Link.Host();
    // What happened: functions are kept by serial number, and this inverter's was not read; or
    // no start on it read its own.
    const bool kept = std::any_of(DryContactOwnFunction.begin(), DryContactOwnFunction.end(),
                                  [](const auto& entry) { return entry.first.startsWith(QLatin1String("SN ")); });
    const QString what =
        AddressedSerialNumber().isEmpty() && kept
            ? host.Tr(QStringLiteral("The inverter at ID %1 could not be recognised: its serial number was not read, and relay 1's "
                                     "own function is kept for the inverter a start of the test read it from."))
            : host.Tr(QStringLiteral("No start of the test read relay 1's own function on ID %1."));
    QStringList lines{what.arg(id), host.Tr(QStringLiteral("Which function does relay 1 get back?"))};
    for (const char* function : {"0: Disable", "1: Fault/Error/Warning", "2: Power Production", "3: External Load Control",
                                 "4: Control External Fans"})
        lines << host.Tr(QLatin1String(function));
    const QString answer = InputBox(host.Tr(QStringLiteral("Dry-contact test")), lines.join(QLatin1Char('\n')), QString());
    // "3" or the choice as listed, "3: External Load Control".
    bool number = false;
    const int function = answer.section(QLatin1Char(':'), 0, 0).trimmed().toInt(&number);
    if (!number || !IsRelayFunction(function))
        return std::nullopt;
    return function;
}

int TForm_Main::RunLiveValueCommand()
{
    Modbus& m = Link;
    const int code = m.CommandCode;
    m.CommandCode = 0;
    LinkHost& host = m.Host();
    const QString testName = host.Tr(QStringLiteral("Dry-contact test"));
    const int id = m.SlaveId;
    switch (code) {
    case CmdDryContactTestOn: {
        // The function OFF restores is relay 1's own, read from this inverter now, before anything
        // is written; never what a label shows (another relay, another inverter, or nothing read).
        // It is kept for the inverter the start recognises, read in the same command.
        if (RecogniseDryContactInverter())
            return 1;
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
        if (!IsRelayFunction(*read.word)) {
            host.ShowMessage(host.Tr(QStringLiteral("%1: ID %2 gave %3 for relay 1's function, which is no function of relay 1 "
                                                    "(0 to 4); nothing written"))
                                 .arg(testName)
                                 .arg(id)
                                 .arg(*read.word));
            return 0;
        }
        if (*read.word != kRelayPowerProductionFunction)
            KeepDryContactFunction(*read.word);
        // Otherwise the inverter may still hold the test: the function kept from the start that
        // put it there stays, and with none kept the test's function is never taken for the
        // relay's own (the end asks for it).
        // The relay's power-production word means something only with that function chosen.
        const std::vector<WriteStep> steps{{kRelay1Function, kRelayPowerProductionFunction}, {kRelay1PowerProduction, 1}};
        const WriteSequenceOutcome out = WriteInOrder(m, steps);
        // The buttons follow what the inverter holds: ON while it does not hold the test's
        // function, OFF while it does, and both while nobody can tell (a start whose first word
        // went unanswered).
        if (out.Held() > 0) {
            ShowDryContactButtons(false, true);
        } else if (!out.linkFailed && out.stop.result == WordResult::Refused) {
            // The inverter refused the test's function: it holds the function just read, and the
            // next start reads it again.
            if (*read.word != kRelayPowerProductionFunction)
                ForgetDryContactFunction();
            ShowDryContactButtons(true, false);
        } else {
            ShowDryContactButtons(true, true);
        }
        return TellSequence(m, testName, out, steps);
    }
    case CmdDryContactTestOff: {
        std::optional<int> own = DryContactKeptFunction();
        // An inverter not recognised yet (the read at Open unanswered, or OFF clicked before it)
        // is recognised now, in the same command, before anything is asked or written.
        if (!own && AddressedSerialNumber().isEmpty()) {
            if (RecogniseDryContactInverter())
                return 1;
            own = DryContactKeptFunction();
        }
        if (!own) {
            // No start on this inverter read relay 1's own function (another inverter at this
            // address, or one whose serial number was not read): what it holds now may be the
            // test's, so the user says which function it gets back.
            own = AskRelayOneFunction(id);
            if (!own) {
                host.ShowMessage(host.Tr(QStringLiteral("Dry-contact test end: no function of relay 1 (0 to 4) was given for ID "
                                                        "%1; nothing written"))
                                     .arg(id));
                return 0;
            }
        }
        // Each word restores one setting on its own, so each is tried whatever the one before
        // got. The test has ended only when the inverter holds all three (a word echoed late
        // included): until then OFF stays usable, to try again.
        const std::pair<int, int> words[] = {{kRelay1Function, *own}, {kRelay1PowerProduction, 0}, {kCountryCode, 0}};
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
            ForgetDryContactFunction();
            ShowDryContactButtons(true, false);
            if (!late.isEmpty())
                host.ShowMessage(host.Tr(QStringLiteral("Dry-contact test end: taken late by ID %1: %2"))
                                     .arg(id)
                                     .arg(late.join(QStringLiteral(", "))));
            return 0;
        }
        // The function restored (a kept one, or the one the user gave) stays the one to restore
        // while the test is not ended.
        KeepDryContactFunction(*own);
        ShowDryContactButtons(false, true);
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
