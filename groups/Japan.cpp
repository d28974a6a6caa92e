/*
 * Builds the controls of the Japanese-market panels on a form and fills them from Modbus replies.
 * BuildJapanGroups looks each panel up by name and builds only those that exist and still lack a
 * marker control. It then builds the user-setting panels, adds a JapanMaskWords component if none
 * is found, and looks every panel up again. Each Read function starts with FrameStart and then
 * sends its requests in a fixed order. A nonzero result from Request ends the pass with 1, and
 * each accepted reply updates labels or ON/OFF radio pairs. ReadJapanProtect also stores its two
 * mask words, with the slave id, in the shared JapanMaskWords component.
 */
#include "groups/Japan.h"

#include "common/Myfunc.h"
#include "groups/PanelControls.h"
#include "groups/PanelRows.h"

namespace groups {

using rows::AddRows;
using rows::L;
using rows::Row;
using rows::RowKind;

namespace {

// Name-based wrappers, so the readers below can address labels and radios by their object names
// instead of holding pointers.
void Blue(const vcl::TComponent& form, const char* name) { rows::Blue(L(form, name)); }
void Set(const vcl::TComponent& form, const char* name, const QString& text) { SetText(L(form, name), text); }
vcl::TRadioButton* Radio(const vcl::TComponent& form, const QString& name) { return FindAs<vcl::TRadioButton>(form, name); }

// Checks the ON or the OFF radio of a pair named <stem>ON / <stem>OFF (or the names given).
void ShowPair(const vcl::TComponent& form, const char* on, const char* off, bool isOn)
{
    ShowSwitch(Radio(form, QLatin1String(on)), Radio(form, QLatin1String(off)), isOn);
}

// The coil byte of an accepted one-coil read, or -1.
int CoilByte(const Modbus& link) { return Accepted(link, 1) ? link.Reply[3] : -1; }

// ---- Building ----------------------------------------------------------------------------------

// A caption that may take two lines, then an ON/OFF pair in the row below it or beside it.
vcl::TLabel* WideCaption(vcl::TComponent& form, vcl::TWinControl* p, const QString& name, const QString& text,
                         int left, int top, int width, int height = 16)
{
    // Height and word wrap are set after creation so that a long caption breaks onto a second line
    // inside the given height instead of being clipped.
    auto* c = CaptionLabel(&form, p, name, text, left, top, width);
    c->SetHeight(height);
    c->SetWordWrap(true);
    return c;
}

// The settings panel: nine ON/OFF radio rows, eleven read-only value rows, then four button rows
// below them.
void BuildSet(vcl::TComponent& form, vcl::TWinControl* p)
{
    const int w = p->Width();
    // Each entry gives the row kind, its caption, a value label name, a panel stem and
    // "Name|Caption" items. A "&&" in a caption shows as a single "&" in VCL. AddRows returns the
    // top of the next free row, which the button rows continue from.
    int top = AddRows(form, p,
                      {{RowKind::Radios, "Remote", nullptr, "JapanStart", {"Radio_StartON|ON", "Radio_StartOFF|OFF"}},
                       {RowKind::Radios, "StandAlone", nullptr, "Japan24577", {"Radio_24577GT|Grid", "Radio_24577SA|S.A."}},
                       {RowKind::Radios, "RCMU(24595)", nullptr, "JapanRCMU1", {"Radio_RCMU1ON|ON", "Radio_RCMU1OFF|OFF"}},
                       {RowKind::Radios, "Ground Curr.", nullptr, "JapanRCMU2", {"Radio_RCMU2ON|ON", "Radio_RCMU2OFF|OFF"}},
                       {RowKind::Radios, "Parll mode", nullptr, "JapanParll", {"Radio_ParllModeON|ON", "Radio_ParllModeOFF|OFF"}},
                       {RowKind::Radios, "Thermal disable", nullptr, "JapanThermalDis",
                        {"Radio_ThermalDisON|ON", "Radio_ThermalDisOFF|OFF"}},
                       {RowKind::Radios, "Return Default", nullptr, "JapanDefault", {"Radio_DefaultON|ON", "Radio_DefaultOFF|OFF"}},
                       {RowKind::Radios, "Repair", nullptr, "JapanRepair", {"Radio_RepairONJapan|ON", "Radio_RepairOFFJapan|OFF"}},
                       {RowKind::Radios, "Ground Fault", nullptr, "JapanGf", {"Radio_GfONJapan|ON", "Radio_GfOFFJapan|OFF"}},
                       {RowKind::Value, "Rating", "Label_Rating"},
                       {RowKind::Value, "Model Name", "Label_ModelName2"},
                       {RowKind::Value, "Serial Number", "Label_VantoSN1"},
                       {RowKind::Value, "DSP Ver.", "Label_DSPVer"},
                       {RowKind::Value, "DSP Date", "Label_DSPDate"},
                       {RowKind::Value, "RED Ver.", "Label_RedVer"},
                       {RowKind::Value, "RED Date", "Label_RedDate"},
                       {RowKind::Value, "COMM Ver.", "Label_CommVer"},
                       {RowKind::Value, "COMM Date", "Label_CommDate"},
                       {RowKind::Value, "Derating Time", "Label_DeratingTime"},
                       {RowKind::Value, "State", "Label_JapanState"},
                       {RowKind::Value, "Countdown", "Label_JapanCountdown"}},
                      kFirstRowTop, w);
    // The button rows start 4 pixels below the last value row to set them apart. Both buttons of
    // the LED Test row share one panel stem.
    AddRows(form, p,
            {{RowKind::Buttons, "Speed Up", nullptr, "JapanSpeedup", {"Btn_CountSpeedup|Speed Up"}},
             {RowKind::Buttons, "LED Test", nullptr, "JapanLedTest", {"Btn_LedTestON|ON", "Btn_LedTestOFF|OFF"}},
             {RowKind::Buttons, "Reset", nullptr, "JapanResetEnergy", {"Btn_EnergyResetJapan|Energy && Runtime"}},
             {RowKind::Buttons, "", nullptr, "JapanResetEvent", {"Btn_EventResetJapan|Event Log"}}},
            top + 4, w);
}

// The version panel lays out its own three-column rows: caption, version and date. A plain value
// row has only one value column.
void BuildSet3P(vcl::TComponent& form, vcl::TWinControl* p)
{
    const int w = p->Width();
    int top = kFirstRowTop;
    const char* rowsOf[3][3] = {{"COMM", "Label_Version_COMM", "Label_Date_COMM"},
                                {"DSP", "Label_Version_DSP", "Label_Date_DSP"},
                                {"RED", "Label_Version_RED", "Label_Date_RED"}};
    for (const auto& r : rowsOf) {
        // The caption name is built from the row's first entry, for example
        // Label_Japan3P_COMMCaption, so each of the three captions gets a distinct name.
        CaptionLabel(&form, p, QStringLiteral("Label_Japan3P_%1Caption").arg(QLatin1String(r[0])), QLatin1String(r[0]), 8, top + 3, 100);
        ValueLabel(&form, p, QLatin1String(r[1]), 120, top + 3, 70);
        // The date label takes the rest of the width after x 200, keeping an 8-pixel right margin.
        ValueLabel(&form, p, QLatin1String(r[2]), 200, top + 3, w - 208);
        top += kRowPitch;
    }
    // The serial and model rows continue at the top left by the loop, one kRowPitch below the RED
    // row.
    AddRows(form, p,
            {{RowKind::Value, "Serial Number", "Label_InvSN3"}, {RowKind::Value, "Model Name", "Label_Japan3P_ModelName"}},
            top, w);
}

void BuildVersion(vcl::TComponent& form, vcl::TWinControl* p)
{
    AddRows(form, p,
            {{RowKind::Value, "COMM", "Label_JapanVersionCOM"},
             {RowKind::Value, "DSP", "Label_JapanVersionDSP"},
             {RowKind::Value, "SBMS", "Label_JapanVersionSBMS"},
             {RowKind::Value, "RBMS", "Label_JapanVersionRBMS"}},
            kFirstRowTop, p->Width());
}

void BuildRemoteCtrl(vcl::TComponent& form, vcl::TWinControl* p)
{
    AddRows(form, p,
            {{RowKind::ValueCombo, "Mode", "Label_Japan_RemoteCtrlMode", "Combo_Japan_RemoteCtrlMode",
              {"OFF", "ON Grid", "Stand Alone"}}},
            kFirstRowTop, p->Width());
    Set(form, "Label_Japan_RemoteCtrlMode", QStringLiteral("???"));
    ReadsCaption(L(form, "Label_Japan_RemoteCtrlMode"), QStringLiteral("???"));
}

void BuildShipment(vcl::TComponent& form, vcl::TWinControl* p)
{
    AddRows(form, p,
            {{RowKind::Radios, "LED Test", nullptr, "ShipLedTest", {"Radio_LEDTestON|ON", "Radio_LEDTestOFF|OFF"}},
             {RowKind::Buttons, "LED", nullptr, "ShipLed", {"Btn_LEDTest1|LED1 ON", "Btn_LEDTest2|LED2 ON"}},
             {RowKind::Buttons, "", nullptr, "ShipLedOff", {"Btn_LEDAllOFF|All Dark"}},
             {RowKind::Buttons, "再閉路時間", nullptr, "ShipReclosure", {"Btn_ReclosureTime30Sec|３０秒に短縮"}},
             {RowKind::Buttons, "Reset", nullptr, "ShipResetEnergy", {"Btn_EnergyResetShip|Energy && Runtime"}},
             {RowKind::Buttons, "", nullptr, "ShipResetEvent", {"Btn_EventResetShip|Event Log"}}},
            kFirstRowTop, p->Width());
}

// The mask panel: a caption left, its ON/OFF pair right; the phase boxes hold two pairs a row.
void BuildProtect(vcl::TComponent& form, vcl::TWinControl* p)
{
    // The ON/OFF pair, 112 pixels wide by default, sits in the last 120 pixels of the panel. The
    // captions take the width to its left, less a 12-pixel gap.
    const int w = p->Width();
    const int pairLeft = w - 120;
    int top = kFirstRowTop - 6;
    // Each caption call takes the next number, giving Label_JapanProtectCaption1, 2 and so on.
    // Reordering the calls renumbers the captions.
    int serial = 0;
    auto caption = [&](vcl::TWinControl* parent, const char* text, int left, int t, int width, int height = 16) {
        return WideCaption(form, parent, QStringLiteral("Label_JapanProtectCaption%1").arg(++serial), QString::fromUtf8(text), left,
                           t, width, height);
    };
    auto pair = [&](vcl::TWinControl* parent, const char* stem, const char* on, const char* off, int left, int t, int width = 112) {
        PanelRadioPair(&form, parent, QStringLiteral("Panel_") + QLatin1String(stem), QLatin1String(on), QStringLiteral("ON"),
                       QLatin1String(off), QStringLiteral("OFF"), left, t, width);
    };
    const struct {
        const char* title;
        const char* stem;
        const char* on;
        const char* off;
    } single[] = {
        {"能動的", "JapanAntiActive", "Radio_JapanAntiActiveON", "Radio_JapanAntiActiveOFF"},
        {"受動的", "JapanAntiPassive", "Radio_JapanAntiPassiveON", "Radio_JapanAntiPassiveOFF"},
        {"周波数フィードバーク機能", "JapanInherent", "Radio_JapanInherentON", "Radio_JapanInherentOFF"},
        {"ステップ注入機能", "JapanAdditional", "Radio_JapanAdditionalON", "Radio_JapanAdditionalOFF"},
    };
    // Four full-width rows on a 24-pixel pitch. Each caption is offset 3 pixels and each pair 2
    // pixels, so their text lines up.
    for (const auto& s : single) {
        caption(p, s.title, 8, top + 3, pairLeft - 12);
        pair(p, s.stem, s.on, s.off, pairLeft, top + 2);
        top += 24;
    }
    // The box height is a 20-pixel caption area, 24 pixels per row and a 4-pixel bottom margin.
    // For two rows that gives 72, and top advances by 76 past the box.
    auto box = [&](const char* name, const char* title, int rowsInside) {
        auto* b = new vcl::TGroupBox(&form);
        b->SetName(QLatin1String(name));
        b->SetParent(p);
        b->SetCaption(QString::fromUtf8(title));
        b->SetBounds(4, top, w - 8, 20 + rowsInside * 24 + 4);
        top += b->Height() + 4;
        return b;
    };
    auto* l1l2 = box("Group_L1_L2", "ＵＷ相間の保護機能", 2);
    // Half of the box's inner width, so each phase box holds two caption-and-pair columns side by
    // side.
    const int half = (w - 8) / 2;
    const struct {
        const char* title;
        const char* stem;
        const char* on;
        const char* off;
    } phase[] = {
        {"OVR", "JapanL1L2OVR", "Radio_JapanL1L2OVRON", "Radio_JapanL1L2OVROFF"},
        {"UVR", "JapanL1L2UVR", "Radio_JapanL1L2UVRON", "Radio_JapanL1L2UVROFF"},
        {"OFR", "JapanL1L2OFR", "Radio_JapanL1L2OFRON", "Radio_JapanL1L2OFROFF"},
        {"UFR", "JapanL1L2UFR", "Radio_JapanL1L2UFRON", "Radio_JapanL1L2UFROFF"},
    };
    // k % 2 picks the column and k / 2 the row. For example, k = 3 (UFR) lands in the right column
    // at t = 44.
    for (int k = 0; k < 4; ++k) {
        const int left = 6 + (k % 2) * half;
        const int t = 20 + (k / 2) * 24;
        caption(l1l2, phase[k].title, left, t + 3, 34);
        pair(l1l2, phase[k].stem, phase[k].on, phase[k].off, left + 36, t + 2, half - 44);
    }
    // The line-to-neutral box has one row, so its only caption and pair sit at fixed offsets
    // inside it.
    auto* ln = box("Group_L1N_L2N", "ＵＯ／ＷＯ間の保護機能", 1);
    caption(ln, "OVR", 6, 23, 34);
    pair(ln, "JapanLNOVR", "Radio_JapanLNOVRON", "Radio_JapanLNOVROFF", 42, 22, half - 44);

    // This caption is 30 pixels high for two lines. Its pair is set 8 pixels down to face the
    // middle of the text, and the row advances 34 pixels instead of 24.
    caption(p, "高感度停電検出以外による待機状態から通常状態への復帰処理", 8, top + 1, pairLeft - 12, 30);
    pair(p, "JapanEnaBackToNormalMode", "Radio_JapanEnaBackToNormalModeON", "Radio_JapanEnaBackToNormalModeOFF", pairLeft, top + 8);
    top += 34;
    caption(p, "外乱検知1", 8, top + 3, pairLeft - 12);
    pair(p, "JapanFlicker1", "Radio_JapanFlicker1_SWON", "Radio_JapanFlicker1_SWOFF", pairLeft, top + 2);
    top += 24;
    caption(p, "外乱検知2", 8, top + 3, pairLeft - 12);
    pair(p, "JapanFlicker2", "Radio_JapanFlicker2_SWON", "Radio_JapanFlicker2_SWOFF", pairLeft, top + 2);
    top += 26;
    // A full-width two-line caption. The three init-action radios go in a panel on the row below
    // it.
    caption(p, "初期動作状態を「通常状態」/「待機状態」に切替る機能", 8, top, w - 16, 32);
    top += 34;
    // Radios sharing one parent form one exclusive group in VCL. Putting the three choices in
    // their own panel keeps them apart from the other pairs.
    auto* init = PanelPart(&form, p, QStringLiteral("Panel_JapanInitAction"), 8, top, w - 16, 20);
    const char* initRadios[3][2] = {{"Radio_JapanInitAction1", "強制待機"}, {"Radio_JapanInitAction2", "強制通常"},
                                    {"Radio_JapanInitAction3", "通常運転"}};
    // Each radio takes a third of the inner width, less a 4-pixel gap between neighbours.
    const int third = (w - 16) / 3;
    for (int k = 0; k < 3; ++k) {
        auto* r = new vcl::TRadioButton(&form);
        r->SetName(QLatin1String(initRadios[k][0]));
        r->SetParent(init);
        r->SetBounds(k * third, 0, third - 4, 20);
        r->SetCaption(QString::fromUtf8(initRadios[k][1]));
    }
    top += 26;
    caption(p, "Ground-Fault ", 8, top + 3, 100);
    pair(p, "JapanGroundFault", "Radio_JapanGroundFaultOn", "Radio_JapanGroundFaultOff", pairLeft, top + 2);
    top += 24;
    caption(p, "RCMU", 8, top + 3, 100);
    pair(p, "JapanRCMU", "Radio_JapanRCMUOn", "Radio_JapanRCMUOff", pairLeft, top + 2);
    top += 24;
    caption(p, "Disable Thermal Protect", 8, top + 3, pairLeft - 12);
    pair(p, "JapanThermalProtect", "Radio_JapanThermalProtectOn", "Radio_JapanThermalProtectOff", pairLeft, top + 2);
}

} // namespace

void BuildJapanUserSetPanels(vcl::TComponent& form, const JapanGroups& g);   // JapanUserSet.cpp

// Any panel missing from the form comes back null. Masks is null unless a component named
// JapanProtectBits exists and is a JapanMaskWords.
JapanGroups FindJapanGroups(const vcl::TComponent& form)
{
    JapanGroups g;
    g.Set = FindPanel(form, QStringLiteral("Group_JapanSet"));
    g.Set3P = FindPanel(form, QStringLiteral("Group_JapanSet3P"));
    g.Version = FindPanel(form, QStringLiteral("Group_JapanVersion"));
    g.RemoteCtrl = FindPanel(form, QStringLiteral("Group_Japan_RemoteCtrl"));
    g.Shipment = FindPanel(form, QStringLiteral("Group_ShipmentTest"));
    g.Protect = FindPanel(form, QStringLiteral("Group_JapanProtectSet"));
    g.UserSet3P = FindPanel(form, QStringLiteral("Group_UserSetJapan3P"));
    g.UserSet = FindPanel(form, QStringLiteral("Group_JapUserSet"));
    g.UserSetOld = FindPanel(form, QStringLiteral("Group_JapUserSet_Old"));
    g.Masks = dynamic_cast<JapanMaskWords*>(form.FindComponent(QStringLiteral("JapanProtectBits")));
    return g;
}

JapanGroups BuildJapanGroups(vcl::TComponent& form)
{
    JapanGroups g = FindJapanGroups(form);
    // A panel is built only when it exists and its marker control is absent. Calling
    // BuildJapanGroups again therefore does not add duplicate controls.
    auto fresh = [&form](vcl::TWinControl* panel, const char* marker) { return panel && !form.FindComponent(QLatin1String(marker)); };
    if (fresh(g.Set, "Label_JapanState"))
        BuildSet(form, g.Set);
    if (fresh(g.Set3P, "Label_InvSN3"))
        BuildSet3P(form, g.Set3P);
    if (fresh(g.Version, "Label_JapanVersionCOM"))
        BuildVersion(form, g.Version);
    if (fresh(g.RemoteCtrl, "Label_Japan_RemoteCtrlMode"))
        BuildRemoteCtrl(form, g.RemoteCtrl);
    if (fresh(g.Shipment, "Radio_LEDTestON"))
        BuildShipment(form, g.Shipment);
    if (fresh(g.Protect, "Radio_JapanAntiActiveON"))
        BuildProtect(form, g.Protect);
    BuildJapanUserSetPanels(form, g);
    if (!g.Masks)
        new JapanMaskWords(&form);
    // The lookup is repeated so the returned pointers reflect what now exists on the form,
    // including anything created above.
    return FindJapanGroups(form);
}

// ---- Texts ---------------------------------------------------------------------------------------

QString JapanVersionText(int word)
{
    // The high byte is the major number; the low byte gives two digits after the point. For
    // example, 0x0312 gives hi 3 and lo 18, so "V3.18", and lo 5 gives "V3.05".
    const int hi = word >> 8 & 0xFF, lo = word & 0xFF;
    return QStringLiteral("V%1.%2%3").arg(hi).arg(lo / 10).arg(lo % 10);
}

QString JapanDateText(int word)
{
    const int hi = word >> 8 & 0xFF, lo = word & 0xFF;
    // Same split as the version text. For example, 0x1A22 gives hi 26 and lo 34, so "Y26W34".
    return QStringLiteral("Y%1W%2%3").arg(hi).arg(lo / 10).arg(lo % 10);
}

QString JapanDeviceText(const Modbus& link, int firstWord, int bytes)
{
    QString out;
    for (int k = 0; k < bytes; ++k) {
        // Bytes are counted from the first data byte, two per register word. With firstWord 0 and
        // 13 bytes this reads Reply[3] to Reply[15], so the request must cover at least that many
        // bytes.
        const std::uint8_t b = link.Reply[3 + 2 * firstWord + k];
        // Padding and stray control bytes would show as boxes or cut the text short.
        if (b >= 0x20 && b != 0x7F)
            out += QChar::fromLatin1(static_cast<char>(b));
    }
    return out;
}

QString JapanSerial3P(const Modbus& link, int firstWord)
{
    QString out;
    for (int k = 0; k < 15; ++k) {
        const std::uint8_t b = link.Reply[3 + 2 * firstWord + k];
        // Keeps only bytes from '0' (0x30) to 'Z' (0x5A), which drops lowercase letters and
        // padding. With firstWord 12, the 15 bytes read are Reply[27] to Reply[41].
        if (b >= 0x30 && b <= 0x5A)
            out += QChar::fromLatin1(static_cast<char>(b));
    }
    return out;
}

// ---- Readers -------------------------------------------------------------------------------------

int ReadJapanSet(Modbus& link, const JapanGroups& g, vcl::TComponent& form, std::uint8_t stop)
{
    // A non-negative result from FrameStart ends this pass with that value. Only a negative one
    // lets the reads go on.
    const int frame = FrameStart(link, stop, {g.Set}, QStringLiteral("Japan..."));
    if (frame >= 0)
        return frame;
    struct CoilRow {
        int coil;
        const char* on;
        const char* off;
    };
    const CoilRow coils[] = {
        {24576, "Radio_StartON", "Radio_StartOFF"},       {24577, "Radio_24577SA", "Radio_24577GT"},
        {24595, "Radio_RCMU1ON", "Radio_RCMU1OFF"},       {24642, "Radio_RCMU2ON", "Radio_RCMU2OFF"},
        {24649, "Radio_ParllModeON", "Radio_ParllModeOFF"}, {24617, "Radio_ThermalDisON", "Radio_ThermalDisOFF"},
        {24626, "Radio_DefaultON", "Radio_DefaultOFF"},   {24609, "Radio_RepairONJapan", "Radio_RepairOFFJapan"},
        {24641, "Radio_GfONJapan", "Radio_GfOFFJapan"},
    };
    for (const CoilRow& c : coils) {
        // The third argument is the same code later passed to Accepted. Any nonzero result from
        // Request ends the pass at once, leaving the later controls unchanged.
        if (link.Request(c.coil, 1, 1))
            return 1;
        const int b = CoilByte(link);
        if (b >= 0)   // the stand-alone coil counts any set byte; the others only 1
            ShowPair(form, c.on, c.off, c.coil == 24577 ? b != 0 : b == 1);
    }
    // Rating is shown as the plain number from the first word and marked blue.
    if (link.Request(33597, 1, 3))
        return 1;
    if (Accepted(link, 3)) {
        Set(form, "Label_Rating", QString::number(Word(link, 0)));
        Blue(form, "Label_Rating");
    }
    // Eight words give 16 data bytes, of which the first 13 make the model text shown in both
    // model labels.
    if (link.Request(44032, 8, 3))
        return 1;
    if (Accepted(link, 3)) {
        const QString model = JapanDeviceText(link, 0, 13);
        Set(form, "Label_ModelName", model);
        Set(form, "Label_ModelName2", model);
    }
    // Seven words give exactly the 14 bytes used for the serial number.
    if (link.Request(40975, 7, 4))
        return 1;
    if (Accepted(link, 4)) {
        const QString serial = JapanDeviceText(link, 0, 14);
        Set(form, "Label_VantoSN", serial);
        Set(form, "Label_VantoSN1", serial);
    }
    // The six words alternate version and date for DSP, RED and COMM. Even k is formatted as a
    // version and odd k as a date.
    if (link.Request(1040, 6, 4))
        return 1;
    if (Accepted(link, 4)) {
        const char* labels[6] = {"Label_DSPVer", "Label_DSPDate", "Label_RedVer", "Label_RedDate", "Label_CommVer", "Label_CommDate"};
        for (int k = 0; k < 6; ++k)
            Set(form, labels[k], k % 2 == 0 ? JapanVersionText(Word(link, k)) : JapanDateText(Word(link, k)));
    }
    if (link.Request(20840, 1, 4))
        return 1;
    if (Accepted(link, 4))
        Set(form, "Label_DeratingTime", QString::number(Word(link, 0)) + QStringLiteral(" min"));
    // The operating state from the two mode coils; a coil not read counts as 0.
    int remote = 0, standAlone = 0;
    // The two mode coils are read again, separately from the radio loop, to derive the state text.
    if (link.Request(24576, 1, 1))
        return 1;
    if (Accepted(link, 1))
        remote = link.Reply[3];
    if (link.Request(24577, 1, 1))
        return 1;
    if (Accepted(link, 1))
        standAlone = link.Reply[3];
    QString state = QStringLiteral("??");
    if (remote == 1 && standAlone == 1)
        state = QStringLiteral("Stand alone");
    if (remote == 0)
        state = QStringLiteral("Stop");
    if (remote == 1 && standAlone == 0)
        state = QStringLiteral("On Grid");
    Set(form, "Label_JapanState", state);
    if (link.Request(1049, 1, 4))
        return 1;
    if (Accepted(link, 4))
        Set(form, "Label_JapanCountdown", QString::number(Word(link, 0)) + QStringLiteral(" s"));
    return 0;
}

int ReadJapanSet3P(Modbus& link, const JapanGroups& g, vcl::TComponent& form, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.Set3P}, QStringLiteral("Jap3..."));
    if (frame >= 0)
        return frame;
    // Twenty words: the first six alternate version and date for COMM, DSP and RED, and the serial
    // bytes start at word 12.
    if (link.Request(40963, 20, 4))
        return 1;
    if (Accepted(link, 4)) {
        const char* labels[6] = {"Label_Version_COMM", "Label_Date_COMM", "Label_Version_DSP",
                                 "Label_Date_DSP",     "Label_Version_RED", "Label_Date_RED"};
        for (int k = 0; k < 6; ++k)
            Set(form, labels[k], k % 2 == 0 ? JapanVersionText(Word(link, k)) : JapanDateText(Word(link, k)));
        Set(form, "Label_InvSN3", JapanSerial3P(link, 12));
    }
    if (link.Request(44032, 8, 3))
        return 1;
    if (Accepted(link, 3))
        Set(form, "Label_Japan3P_ModelName", JapanDeviceText(link, 0, 13));
    return 0;
}

int ReadJapanVersions(Modbus& link, const JapanGroups& g, vcl::TComponent& form, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.Version}, QStringLiteral("Jap3..."));
    if (frame >= 0)
        return frame;
    // Four words are read, but only word 0 (COMM) and word 2 (DSP) are shown.
    if (link.Request(40963, 4, 4))
        return 1;
    if (Accepted(link, 4)) {
        Set(form, "Label_JapanVersionCOM", JapanVersionText(Word(link, 0)));
        Set(form, "Label_JapanVersionDSP", JapanVersionText(Word(link, 2)));
    }
    if (link.Request(25665, 1, 3))
        return 1;
    if (Accepted(link, 3))
        Set(form, "Label_JapanVersionSBMS", JapanVersionText(Word(link, 0)));
    if (link.Request(1615, 1, 4))
        return 1;
    if (Accepted(link, 4))
        Set(form, "Label_JapanVersionRBMS", JapanVersionText(Word(link, 0)));
    return 0;
}

int ReadJapanRemoteCtrl(Modbus& link, const JapanGroups& g, vcl::TComponent& form, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.RemoteCtrl}, QStringLiteral("RC J..."));
    if (frame >= 0)
        return frame;
    if (link.Request(25409, 1, 3))
        return 1;
    // An unaccepted reply ends the pass with 0, leaving the label's text and colour as they were.
    if (!Accepted(link, 3))
        return 0;
    static const char* const kModes[3] = {"OFF", "ON Grid", "Stand Alone"};
    // Only the low two bits count. For example, 0x0106 & 3 = 2 gives "Stand Alone". Code 3 has no
    // text, so the old text stays but the label still turns blue.
    const int mode = Word(link, 0) & 3;
    if (mode < 3)
        Set(form, "Label_Japan_RemoteCtrlMode", QLatin1String(kModes[mode]));
    Blue(form, "Label_Japan_RemoteCtrlMode");
    return 0;
}

int ReadShipmentTest(Modbus& link, const JapanGroups& g, vcl::TComponent& form, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.Shipment}, QStringLiteral("Ship..."));
    if (frame >= 0)
        return frame;
    if (link.Request(24627, 1, 1))
        return 1;
    // Only bit 0 of the coil byte decides the pair.
    if (Accepted(link, 1))
        ShowPair(form, "Radio_LEDTestON", "Radio_LEDTestOFF", (link.Reply[3] & 1) != 0);
    return 0;
}

int ReadJapanProtect(Modbus& link, const JapanGroups& g, vcl::TComponent& form, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.Protect}, QStringLiteral("Protect..."));
    if (frame >= 0)
        return frame;
    static const char* const kFirst[9][2] = {
        {"Radio_JapanAntiActiveON", "Radio_JapanAntiActiveOFF"}, {"Radio_JapanAntiPassiveON", "Radio_JapanAntiPassiveOFF"},
        {"Radio_JapanInherentON", "Radio_JapanInherentOFF"},     {"Radio_JapanAdditionalON", "Radio_JapanAdditionalOFF"},
        {"Radio_JapanL1L2OVRON", "Radio_JapanL1L2OVROFF"},       {"Radio_JapanL1L2UVRON", "Radio_JapanL1L2UVROFF"},
        {"Radio_JapanL1L2OFRON", "Radio_JapanL1L2OFROFF"},       {"Radio_JapanL1L2UFRON", "Radio_JapanL1L2UFROFF"},
        {"Radio_JapanLNOVRON", "Radio_JapanLNOVROFF"},
    };
    static const char* const kSecond[3][2] = {
        {"Radio_JapanEnaBackToNormalModeON", "Radio_JapanEnaBackToNormalModeOFF"},
        {"Radio_JapanFlicker1_SWON", "Radio_JapanFlicker1_SWOFF"},
        {"Radio_JapanFlicker2_SWON", "Radio_JapanFlicker2_SWOFF"},
    };
    // Records the last accepted mask word with the slave that sent it. When no JapanMaskWords
    // component exists, the word is simply not kept.
    auto keep = [&link](JapanMaskWords::Word* w, int word) {
        if (!w)
            return;
        w->valid = true;
        w->slaveId = link.SlaveId;
        w->word = word;
    };
    if (link.Request(33648, 1, 3))
        return 1;
    if (Accepted(link, 3)) {
        const int word = Word(link, 0);
        keep(g.Masks ? &g.Masks->first : nullptr, word);
        // Bit k drives the kFirst[k] pair. For example, word 0x0005 sets AntiActive and Inherent
        // to ON and the other seven pairs to OFF. Bits 9 and above are ignored.
        for (int bit = 0; bit < 9; ++bit)
            ShowPair(form, kFirst[bit][0], kFirst[bit][1], (word >> bit & 1) != 0);
    }
    if (link.Request(33658, 1, 3))
        return 1;
    if (Accepted(link, 3)) {
        const int word = Word(link, 0);
        keep(g.Masks ? &g.Masks->second : nullptr, word);
        for (int bit = 0; bit < 3; ++bit)
            ShowPair(form, kSecond[bit][0], kSecond[bit][1], (word >> bit & 1) != 0);
    }
    if (link.Request(33659, 1, 3))
        return 1;
    // Codes 0 to 2 check InitAction1 to InitAction3. Any other value leaves all three radios as
    // they were.
    if (Accepted(link, 3) && Word(link, 0) <= 2)
        rows::Check(form, QStringLiteral("Radio_JapanInitAction%1").arg(Word(link, 0) + 1).toLatin1().constData());
    if (link.Request(25366, 1, 3))
        return 1;
    if (Accepted(link, 3))
        ShowPair(form, "Radio_JapanGroundFaultOn", "Radio_JapanGroundFaultOff", Word(link, 0) != 0);
    if (link.Request(25356, 1, 3))
        return 1;
    if (Accepted(link, 3))
        ShowPair(form, "Radio_JapanRCMUOn", "Radio_JapanRCMUOff", Word(link, 0) != 0);
    if (link.Request(24617, 1, 1))
        return 1;
    // The thermal coil here shows ON for any nonzero byte, whereas ReadJapanSet shows ON only for
    // a byte of 1.
    if (Accepted(link, 1))
        ShowPair(form, "Radio_JapanThermalProtectOn", "Radio_JapanThermalProtectOff", link.Reply[3] != 0);
    return 0;
}

} // namespace groups
