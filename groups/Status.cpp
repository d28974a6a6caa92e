/*
 * Builds the controls of the status, night-mode and country panels on a form and reads their
 * values from the inverter over Modbus. The build step runs first and skips any panel that is
 * missing or already filled. The lookup then finds every control by name, so the groups it returns
 * work for controls built now and for ones already on the form. Each reader asks for one block
 * after another and stops with 1 on the first link failure. A reply that is not accepted leaves
 * its labels as they were.
 */
#include "groups/Status.h"

#include "common/Myfunc.h"
#include "common/Tables.h"

namespace groups {

namespace {

// Coil and register addresses polled below. Each goes to Request(address, count, function code),
// with function 1 for coils, 3 for holding and 4 for input registers.
constexpr int kRemoteCoil = 24576;     // 0x6000
constexpr int kStateBlock = 1048;      // input: state code, reclosure countdown
constexpr int kConstVoltBlock = 825;   // holding 825..829
constexpr int kConstVoltOn = 1024;
constexpr int kMaxPower = 33595;       // holding, in PowerMultiplier watts
constexpr int kGridLock = 25411;       // holding, bit 0
constexpr int kGridLock2 = 48384;      // holding, 1 = locked
constexpr int kStatusFlagWord = 48158;       // holding, bit 6 night mode
constexpr int kNightModeBit = 0x40;
// Holding registers of the country group, each read as one word.
constexpr int kCountry = 797;
constexpr int kLanguage = 48162;
constexpr int kReclosureSet = 48154;
constexpr int kInverterId = 48163;
constexpr int kBaudrate = 33821;

// Column and width of the edits beside the value labels. The constant-voltage part shifts them 2
// left to match its own inset.
constexpr int kStatusEditLeft = 222;
constexpr int kStatusEditWidth = 70;

// Indexed by the language word; ReadCountrySet checks the bound of 6 before indexing.
const char* const kLanguages[] = {"English", "German", "French", "Italian", "Spanish", "Nederlands"};
// Indexed by the baud code, 0..4; ReadCountrySet checks the bound before indexing.
const char* const kBaudrates[] = {"2400", "4800", "9600", "19200", "38400"};

QString Named(const char* n) { return QString::fromLatin1(n); }


// Returns without building when the panel is missing or Label_InvStatus already exists, so a
// second call adds no duplicates. Rows step down by kControlPitch from kFirstRowTop.
void BuildStatus(vcl::TComponent& form)
{
    auto* panel = FindPanel(form, Named("Group_Status"));
    if (!panel || form.FindComponent(Named("Label_InvStatus")))
        return;
    int top = kFirstRowTop;
    CaptionLabel(&form, panel, Named("Label1201"), QStringLiteral("Remote"), 10, top);
    PanelRadioPair(&form, panel, Named("Panel1201"), Named("Radio_RemoteON"), QStringLiteral("ON"),
                   Named("Radio_RemoteOFF"), QStringLiteral("OFF"), kValueLeft, top);
    top += kControlPitch;
    CaptionLabel(&form, panel, Named("Label1202"), QStringLiteral("Status"), 10, top);
    ValueLabel(&form, panel, Named("Label_InvStatus"), kValueLeft, top, 160);
    top += kControlPitch;
    CaptionLabel(&form, panel, Named("Label1203"), QStringLiteral("Reclosure Time"), 10, top);
    ValueLabel(&form, panel, Named("Label_ReclosureT"), kValueLeft, top);
    top += kControlPitch;
    CaptionLabel(&form, panel, Named("Label1204"), QStringLiteral("Max. Power"), 10, top);
    ValueLabel(&form, panel, Named("Label_MaxPower"), kValueLeft, top);
    PanelEdit(&form, panel, Named("Edit_MaxPower"), kStatusEditLeft, top, kStatusEditWidth);
    top += kControlPitch;
    CaptionLabel(&form, panel, Named("Label1205"), QStringLiteral("Grid Lock"), 10, top);
    ValueLabel(&form, panel, Named("Label_WarningOccur"), kValueLeft, top, 60);
    PanelButton(&form, panel, Named("Btn_Unlock"), QStringLiteral("Grid unlock"), 192, top, 100);
    top += kControlPitch;
    // The constant-voltage part, shown by the mode's option.
    auto* part = PanelPart(&form, panel, Named("Group_ConstVolt"), 2, top - 4, panel->Width() - 4, 2 * kControlPitch);
    const int partTop = 4;
    CaptionLabel(&form, part, Named("Label1206"), QStringLiteral("Const. Voltage"), 8, partTop);
    PanelCheck(&form, part, Named("Check_ConstVolt"), QStringLiteral("ON"), kValueLeft - 2, partTop);
    ValueLabel(&form, part, Named("Label_ConstVolt"), kValueLeft - 2, partTop + kControlPitch, 80);
    CaptionLabel(&form, part, Named("Label1207"), QStringLiteral("Voltage"), 8, partTop + kControlPitch);
    PanelEdit(&form, part, Named("Edit_ConstVolt"), kStatusEditLeft - 2, partTop + kControlPitch, kStatusEditWidth);
}

// Same guard as BuildStatus, keyed on the ON radio button.
void BuildNightMode(vcl::TComponent& form)
{
    auto* panel = FindPanel(form, Named("Group_NightMode"));
    if (!panel || form.FindComponent(Named("Radio_NightModeON")))
        return;
    CaptionLabel(&form, panel, Named("Label1211"), QStringLiteral("Night Mode"), 10, kFirstRowTop);
    PanelRadioPair(&form, panel, Named("Panel1211"), Named("Radio_NightModeON"), QStringLiteral("Enable"),
                   Named("Radio_NightModeOFF"), QStringLiteral("Disable"), kValueLeft, kFirstRowTop);
}

// The country box is created with no items. The value labels start 34 or 40 left of kValueLeft to
// leave room for the wider country name.
void BuildCountry(vcl::TComponent& form)
{
    auto* panel = FindPanel(form, Named("Group_Country"));
    if (!panel || form.FindComponent(Named("Label_Country")))
        return;
    int top = kFirstRowTop;
    CaptionLabel(&form, panel, Named("Label1221"), QStringLiteral("Country"), 10, top);
    ValueLabel(&form, panel, Named("Label_Country"), kValueLeft - 40, top, 200);
    top += kControlPitch;
    auto* box = PanelCombo(&form, panel, Named("Combo_Country"), {}, kValueLeft - 40, top, 200);
    box->SetHint(QStringLiteral("When changing country setting, previously made settings will automatically "
                                "return to default values."));
    box->SetShowHint(true);
    top += kControlPitch;
    CaptionLabel(&form, panel, Named("Label_ShowLang"), QStringLiteral("Language"), 10, top);
    ValueLabel(&form, panel, Named("Label_LanguageSelect"), kValueLeft - 34, top, 80);
    PanelCombo(&form, panel, Named("Combo_LanguageSelect"),
               {"English", "German", "French", "Italian", "Spanish", "Nederlands"}, 182, top, 110);
    top += kControlPitch;
    CaptionLabel(&form, panel, Named("Label1222"), QStringLiteral("Reclosure"), 10, top);
    ValueLabel(&form, panel, Named("Label_ReclosureSet"), kValueLeft - 34, top, 80);
    PanelEdit(&form, panel, Named("Edit_ReclosureSet"), kStatusEditLeft, top, kStatusEditWidth);
    top += kControlPitch;
    CaptionLabel(&form, panel, Named("Label1223"), QStringLiteral("Inverter ID"), 10, top);
    ValueLabel(&form, panel, Named("Label_InverterID"), kValueLeft - 34, top, 80);
    PanelEdit(&form, panel, Named("Edit_InverterID"), kStatusEditLeft, top, kStatusEditWidth);
    top += kControlPitch;
    CaptionLabel(&form, panel, Named("Label1224"), QStringLiteral("Baudrate"), 10, top);
    ValueLabel(&form, panel, Named("Label_Baudrate"), kValueLeft - 34, top, 80);
    PanelCombo(&form, panel, Named("Combo_Baudrate"), {"9600", "19200", "38400"}, kStatusEditLeft, top, kStatusEditWidth);
}

} // namespace

// Builders run before the lookups so the named controls exist. A missing panel leaves its fields
// null, and every reader and setter must accept null controls.
StatusGroups BuildStatusGroups(vcl::TComponent& form)
{
    BuildStatus(form);
    BuildNightMode(form);
    BuildCountry(form);

    StatusGroups g;
    StatusGroup& s = g.Status;
    s.Panel = FindPanel(form, Named("Group_Status"));
    s.ConstVoltPart = FindPanel(form, Named("Group_ConstVolt"));
    s.Remote.Holder = FindAs<vcl::TPanel>(form, Named("Panel1201"));
    s.Remote.On = FindAs<vcl::TRadioButton>(form, Named("Radio_RemoteON"));
    s.Remote.Off = FindAs<vcl::TRadioButton>(form, Named("Radio_RemoteOFF"));
    s.InvStatus = FindLabel(form, Named("Label_InvStatus"));
    s.ReclosureT = FindLabel(form, Named("Label_ReclosureT"));
    s.MaxPower = FindLabel(form, Named("Label_MaxPower"));
    s.EditMaxPower = FindAs<vcl::TEdit>(form, Named("Edit_MaxPower"));
    s.WarningOccur = FindLabel(form, Named("Label_WarningOccur"));
    s.Unlock = FindAs<vcl::TButton>(form, Named("Btn_Unlock"));
    s.ConstVolt = FindAs<vcl::TCheckBox>(form, Named("Check_ConstVolt"));
    s.ConstVoltValue = FindLabel(form, Named("Label_ConstVolt"));
    s.EditConstVolt = FindAs<vcl::TEdit>(form, Named("Edit_ConstVolt"));

    NightModeGroup& n = g.NightMode;
    n.Panel = FindPanel(form, Named("Group_NightMode"));
    n.NightMode.Holder = FindAs<vcl::TPanel>(form, Named("Panel1211"));
    n.NightMode.On = FindAs<vcl::TRadioButton>(form, Named("Radio_NightModeON"));
    n.NightMode.Off = FindAs<vcl::TRadioButton>(form, Named("Radio_NightModeOFF"));

    CountryGroup& c = g.Country;
    c.Panel = FindPanel(form, Named("Group_Country"));
    c.Country = FindLabel(form, Named("Label_Country"));
    c.CountryBox = FindAs<vcl::TComboBox>(form, Named("Combo_Country"));
    c.Language = FindLabel(form, Named("Label_LanguageSelect"));
    c.LanguageBox = FindAs<vcl::TComboBox>(form, Named("Combo_LanguageSelect"));
    c.ReclosureSet = FindLabel(form, Named("Label_ReclosureSet"));
    c.EditReclosureSet = FindAs<vcl::TEdit>(form, Named("Edit_ReclosureSet"));
    c.InverterId = FindLabel(form, Named("Label_InverterID"));
    c.EditInverterId = FindAs<vcl::TEdit>(form, Named("Edit_InverterID"));
    c.Baudrate = FindLabel(form, Named("Label_Baudrate"));
    c.BaudrateBox = FindAs<vcl::TComboBox>(form, Named("Combo_Baudrate"));
    return g;
}

// With a list of 40 names, code 300 or code 45 falls back to entry 0, while code 12 gives entry 12
// with trailing CR/LF removed. A null or empty list gives an empty string.
QString CountryNameOf(const CountryNameList& list, int code)
{
    if (!list.names || list.size <= 0)
        return QString();
    const int c = (code < 0 || code > 255 || code >= list.size) ? 0 : code;
    QString name = list.names[c];
    while (name.endsWith(u'\n') || name.endsWith(u'\r'))
        name.chop(1);
    return name;
}

// Values up to 1000 are printed plain. Above that the thousands come before a comma, and the last
// three digits are printed one by one so inner zeros stay: 12045 gives "12,045", while 1000 gives
// "1000".
QString MaxPowerText(int p)
{
    if (p <= 1000)
        return QString::number(p);
    return QString::number(p / 1000) + QStringLiteral(",") + QString::number((p % 1000) / 100) +
           QString::number((p % 100) / 10) + QString::number(p % 10);
}

// A non-negative FrameStart result is returned at once and nothing is read. stateTable selects the
// table that InverterStateText turns the state code into text with.
int ReadStatus(Modbus& link, const ReaderContext& ctx, StatusGroup& g, int stateTable, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.Panel}, QStringLiteral("Status..."));
    if (frame >= 0)
        return frame;

    if (link.Request(kRemoteCoil, 1, 1))
        return 1;
    // Reply[3] is the first data byte after address, function and byte count; only a byte of
    // exactly 1 shows ON.
    if (Accepted(link, 1))
        ShowSwitch(g.Remote, link.Reply[3] == 1);

    if (link.Request(kStateBlock, 2, 4))
        return 1;
    if (Accepted(link, 4)) {
        // Word 0 is the state code, shown as its text followed by the code in brackets. Word 1 is
        // the reclosure countdown in seconds.
        const int code = Word(link, 0);
        SetText(g.InvStatus, InverterStateText(stateTable, code) + QStringLiteral("(%1)").arg(code));
        SetText(g.ReclosureT, QString::number(Word(link, 1)) + QStringLiteral(" s"));
    }

    if (link.Request(kConstVoltBlock, 5, 3))
        return 1;
    if (Accepted(link, 3)) {
        // Only word 0 equal to 1024 ticks the box. Word 4 (register 829) is divided by 10 for the
        // volts shown.
        ShowTicked(g.ConstVolt, Word(link, 0) == kConstVoltOn);
        SetValue(g.ConstVoltValue, FormatDiv10(static_cast<float>(Word(link, 4))) + QStringLiteral("V"));
    }

    if (link.Request(kMaxPower, 1, 3))
        return 1;
    if (Accepted(link, 3))
        SetValue(g.MaxPower, MaxPowerText(Word(link, 0) * *ctx.PowerMultiplier) + QStringLiteral(" W"));

    if (link.Request(kGridLock, 1, 3))
        return 1;
    if (Accepted(link, 3))
        SetText(g.WarningOccur, (Word(link, 0) & 1) ? QStringLiteral("Lock") : QString());

    if (link.Request(kGridLock2, 1, 3))
        return 1;
    if (Accepted(link, 3) && Word(link, 0) == 1)
        SetText(g.WarningOccur, QStringLiteral("Lock"));
    return 0;
}

int ReadNightMode(Modbus& link, NightModeGroup& g, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.Panel}, QStringLiteral("Night M..."));
    if (frame >= 0)
        return frame;
    if (link.Request(kStatusFlagWord, 1, 3))
        return 1;
    if (Accepted(link, 3))
        ShowSwitch(g.NightMode, (Word(link, 0) & kNightModeBit) != 0);
    return 0;
}

int ReadCountrySet(Modbus& link, const CountryNameList& names, CountryGroup& g, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.Panel}, QStringLiteral("Country..."));
    if (frame >= 0)
        return frame;

    if (link.Request(kCountry, 1, 3))
        return 1;
    if (Accepted(link, 3))
        SetValue(g.Country, CountryNameOf(names, Word(link, 0)));

    if (link.Request(kLanguage, 1, 3))
        return 1;
    if (Accepted(link, 3)) {
        const int lang = Word(link, 0);
        // Words 0..5 name a language; any other value shows an empty label.
        SetValue(g.Language, lang < 6 ? Named(kLanguages[lang]) : QString());
    }

    if (link.Request(kReclosureSet, 1, 3))
        return 1;
    if (Accepted(link, 3))
        SetValue(g.ReclosureSet, FormatDiv100(static_cast<float>(Word(link, 0))) + QStringLiteral(" sec"));

    if (link.Request(kInverterId, 1, 3))
        return 1;
    if (Accepted(link, 3))
        SetValue(g.InverterId, QString::number(Word(link, 0)));

    if (link.Request(kBaudrate, 1, 3))
        return 1;
    // A code above 4 keeps what the label already showed. g.Baudrate is checked first because its
    // caption is read.
    if (Accepted(link, 3) && g.Baudrate) {
        const int code = Word(link, 0);
        SetValue(g.Baudrate, code <= 4 ? Named(kBaudrates[code]) : g.Baudrate->Caption());
    }
    return 0;
}

} // namespace groups
