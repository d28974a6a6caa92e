// The readers of the reactive and active power panels and their text rules.
#include "groups/ReactivePower.h"

#include "common/Myfunc.h"
#include "groups/PanelRows.h"

namespace groups {

namespace {

using rows::L;

// Looks up the label by its fixed name through rows::L and sets its text, so each reader can write
// a value in one call.
void Show(const vcl::TComponent& form, const char* name, const QString& text)
{
    SetText(L(form, name), text);
}

// Marks each named label blue through rows::Blue once its value has been read. The list form takes
// literal names, and the overload below takes one name that is built at run time.
void BlueLabels(const vcl::TComponent& form, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        rows::Blue(L(form, n));
}
// Goes through FindLabel instead of rows::L, because names such as "Label_ExtendCosphiP_P3" are
// put together with arg() and are not literals.
void BlueLabels(const vcl::TComponent& form, const QString& name) { rows::Blue(FindLabel(form, name)); }

QString Volts(int w) { return FormatDiv10(static_cast<float>(w)) + QStringLiteral(" V"); }
QString VoltsNoBlank(int w) { return FormatScaledFloat(static_cast<float>(w), 10) + QStringLiteral("V"); }
// Reads the word as a 16-bit two's-complement number. For example, 65526 becomes uint16 65526,
// then int16 -10, giving "-10 %". Values 0 to 32767 come out unchanged.
QString SignedPercent(int w) { return QString::number(static_cast<std::int16_t>(static_cast<std::uint16_t>(w))) + QStringLiteral(" %"); }
QString UnsignedPercent(int w) { return QString::number(w) + QStringLiteral(" %"); }
QString Seconds(int w) { return QString::number(w) + QStringLiteral(" sec"); }
// Any nonzero word counts as enabled, not just 1.
QString EnableWord(int w) { return w != 0 ? QStringLiteral("Enable") : QStringLiteral("Disable"); }

// Names of the reactive power modes by code (the mode register).
const char* const kReactiveModes[16] = {
    "Disable",          "Constant cos(φ)", "cos(φ) of P Control", "Constant Q",
    "Q(U) Control",     "Q(U) CEI021 B",   "Q(U) Class B",        "Q(U) Class C",
    "Voltage suppression", "Cosphi(U)",    "Q(P)",                "Extend Cos(φ) of P Control",
    "Q(P) 24/7",        "Fixed Kvar 24/7", "Q(U) 24/7",           "Q of Pac 24/7",
};

} // namespace

// With sign 0, positive values are inductive and negative ones capacitive. A nonzero sign swaps
// the two words. Each word ends in a blank so the number can follow it directly.
QString PositiveSide(int sign) { return sign == 0 ? QStringLiteral("Ind ") : QStringLiteral("Cap "); }
QString NegativeSide(int sign) { return sign == 0 ? QStringLiteral("Cap ") : QStringLiteral("Ind "); }

// Builds a power factor as side word plus magnitude. The register holds cos(φ) times fullScale,
// which is 100 or 1000 in the callers. For example, with fullScale 100 and sign 0, 95 gives "Ind "
// plus FormatDiv100(95), and -95 gives "Cap " plus FormatDiv100(95).
QString CosPhiText(int value, int fullScale, int sign)
{
    // Exactly ±fullScale is unity, and it is shown as a bare "1" with no side, because there is no
    // reactive share to name.
    if (value == fullScale || value == -fullScale)
        return QString::number(1);
    // Any fullScale other than 1000 falls back to the divide-by-100 formatter.
    auto magnitude = [fullScale](int v) {
        return fullScale == 1000 ? FormatDiv1000(static_cast<float>(v)) : FormatDiv100(static_cast<float>(v));
    };
    if (value > 0)
        return PositiveSide(sign) + magnitude(value);
    // Zero also lands here, so with sign 0 it reads "Cap " plus the zero magnitude.
    return NegativeSide(sign) + magnitude(-value);
}

// Gives a signed reactive percentage with its side. For example, value 20 with sign 1 gives "Cap
// 20%". A value of 0 takes the negative branch, so with sign 0 it becomes "Cap 0%".
QString SidePercentText(int value, int sign)
{
    if (value > 0)
        return PositiveSide(sign) + QString::number(value) + QStringLiteral("%");
    return NegativeSide(sign) + QString::number(-value) + QStringLiteral("%");
}

// Gives a curve point's power share, scaled by 10 with one decimal and a "%" added.
QString PointPercentText(int word) { return FormatScaledInt(word, 10, 1) + QStringLiteral("%"); }

// Gives a curve point's reactive value with its side, scaled by 10 with no decimals.
QString PointSideText(int value, int sign)
{
    // Zero is always "Cap 0", whatever the sign, and carries no percent sign.
    if (value == 0)
        return QStringLiteral("Cap 0");
    if (value > 0)
        return PositiveSide(sign) + QStringLiteral(" ") + FormatScaledInt(value, 10, 0) + QStringLiteral("%");
    return NegativeSide(sign) + QStringLiteral(" ") + FormatScaledInt(-value, 10, 0) + QStringLiteral("%");
}

// Fills the reactive mode panel from four reads. The order matters: the mode block comes first,
// and the 48795 read may then replace Label_FixCos with a finer value.
int ReadReactivePower(Modbus& link, const ReactiveGroups& g, vcl::TComponent& form, const ReactiveOptions& opt,
                      std::uint8_t stop)
{
    // A non-negative result from FrameStart is passed back unchanged, and no register is read.
    const int frame = FrameStart(link, stop, {g.Reactive}, QStringLiteral("Reactive..."));
    if (frame >= 0)
        return frame;
    // Each failed request ends the whole reader with 1, and any later blocks are left unread. The
    // call asks for 2 words from 33616.
    if (link.Request(33616, 2, 3))
        return 1;
    if (Accepted(link, 3)) {
        const int mode = Word(link, 0);
        // The guard keeps the code inside the 16-entry name table. Larger codes leave the label as
        // it was.
        if (mode <= 15)
            Show(form, "Label_ReactiveMode", QString::fromUtf8(kReactiveModes[mode]));
        // With step 0, cos(φ) comes from word 1 in hundredths. With step 1 it is read below from
        // 48795 in thousandths. Any other step value shows no Label_FixCos at all.
        if (opt.step == 0) {
            Show(form, "Label_FixCos", CosPhiText(SignedWord(link, 1), 100, opt.sign));
            BlueLabels(form, {"Label_ReactiveMode", "Label_FixCos"});
        }
    }
    if (opt.step == 1) {
        if (link.Request(48795, 1, 3))
            return 1;
        if (Accepted(link, 3)) {
            Show(form, "Label_FixCos", CosPhiText(SignedWord(link, 0), 1000, opt.sign));
            BlueLabels(form, {"Label_ReactiveMode", "Label_FixCos"});
        }
    }
    // Ten words are read, but only word 0 (fixed kvar) and word 9 (delay) are used. ReadQofU reads
    // the same start address with a longer count.
    if (link.Request(33624, 10, 3))
        return 1;
    if (Accepted(link, 3)) {
        Show(form, "Label_FixKvar", SidePercentText(SignedWord(link, 0), opt.sign));
        Show(form, "Label_ReDelayT", FormatDiv100(static_cast<float>(Word(link, 9))) + QStringLiteral(" sec"));
        BlueLabels(form, {"Label_FixKvar", "Label_ReDelayT"});
    }
    if (link.Request(48766, 1, 3))
        return 1;
    if (Accepted(link, 3)) {
        // Keeping only the low 4 bits makes the code 0 to 15, so the table index is always valid.
        const int code = Word(link, 0) & 0x0F;
        // Only Disable and the 24/7 modes (13 to 15) are written here. Other codes leave the old
        // text, but the label is still turned blue.
        if (code == 0 || code >= 13)
            Show(form, "Label_ReactiveNightMode", QString::fromUtf8(kReactiveModes[code]));
        BlueLabels(form, {"Label_ReactiveNightMode"});
    }
    return 0;
}

// Fills the cos(φ)-of-P panel. The limits are read at scale 100 from 33619, or at scale 1000 from
// 48796 when step is 1. The power bounds and the lock voltages are read for every step value.
int ReadCosphiOfP(Modbus& link, const ReactiveGroups& g, vcl::TComponent& form, const ReactiveOptions& opt,
                  std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.CosPCtrl}, QStringLiteral("Cos P..."));
    if (frame >= 0)
        return frame;
    if (link.Request(33619, 4, 3))
        return 1;
    if (Accepted(link, 3)) {
        if (opt.step == 0) {
            Show(form, "Label_CosUp", CosPhiText(SignedWord(link, 0), 100, opt.sign));
            Show(form, "Label_CosLow", CosPhiText(SignedWord(link, 1), 100, opt.sign));
        }
        // Words 2 and 3 are the power bounds. They go through the 16-bit signed cast, so negative
        // percentages show correctly.
        Show(form, "Label_PowerLow", SignedPercent(Word(link, 2)));
        Show(form, "Label_PowerUp", SignedPercent(Word(link, 3)));
        BlueLabels(form, {"Label_CosUp", "Label_CosLow", "Label_PowerLow", "Label_PowerUp"});
    }
    if (opt.step == 1) {
        if (link.Request(48796, 2, 3))
            return 1;
        if (Accepted(link, 3)) {
            Show(form, "Label_CosUp", CosPhiText(SignedWord(link, 0), 1000, opt.sign));
            Show(form, "Label_CosLow", CosPhiText(SignedWord(link, 1), 1000, opt.sign));
        }
    }
    // The same two lock-in and lock-out voltage words are read again by ReadExtendCosphiP for its
    // own labels.
    if (link.Request(48786, 2, 3))
        return 1;
    if (Accepted(link, 3)) {
        Show(form, "Label_CosLockInVolt", Volts(Word(link, 0)));
        Show(form, "Label_CosLockOutVolt", Volts(Word(link, 1)));
        BlueLabels(form, {"Label_CosLockInVolt", "Label_CosLockOutVolt"});
    }
    return 0;
}

// Fills the Q(U) panel from the 14-word block at 33624, then shows or hides the response delay row
// depending on the device.
int ReadQofU(Modbus& link, const ReactiveGroups& g, vcl::TComponent& form, const ReactiveOptions& opt, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.QUCtrl}, QStringLiteral("Q(U)..."));
    if (frame >= 0)
        return frame;
    if (link.Request(33624, 14, 3))
        return 1;
    if (Accepted(link, 3)) {
        const auto w = [&link](int k) { return Word(link, k); };
        // The pairs are built first, and both loops below reuse them. Words 0, 1, 9, 10 and 11 of
        // the block are not used here.
        const std::pair<const char*, QString> shown[] = {
            {"Label_KvarUp", SidePercentText(SignedWord(link, 2), opt.sign)},
            {"Label_KvarLow", SidePercentText(SignedWord(link, 3), opt.sign)},
            {"Label_UacMin", Volts(w(4))},
            {"Label_UacMax", Volts(w(5))},
            {"Label_UacLow", Volts(w(6))},
            {"Label_UacUp", Volts(w(7))},
            {"Label_Hystersis", Volts(w(8))},
            {"Label_UacLockIn", UnsignedPercent(w(12))},
            {"Label_UacLockOut", UnsignedPercent(w(13))},
        };
        for (const auto& [name, text] : shown)
            Show(form, name, text);
        // The device has no values for these two points: the curve runs through zero there.
        Show(form, "Label_QofU_Q2", QStringLiteral("0"));
        Show(form, "Label_QofU_Q3", QStringLiteral("0"));
        // Only the read values are turned blue. The two fixed zero points keep their default
        // color.
        for (const auto& [name, text] : shown)
            BlueLabels(form, {name});
    }
    if (link.Request(33638, 1, 3))
        return 1;
    // The row is looked up before the reply is checked, so it can be either shown or hidden.
    auto* row = dynamic_cast<vcl::TControl*>(form.FindComponent(QStringLiteral("Item_ResponseDelay")));
    if (Accepted(link, 3)) {
        SetVisible(row, true);
        // The word is integer-divided by 100, so fractions are dropped. For example, 250 becomes
        // "2 sec".
        Show(form, "Label_ResponseDelay", Seconds(Word(link, 0) / 100));
        BlueLabels(form, {"Label_ResponseDelay"});
    } else {
        // An inverter without the setting: the row is not offered.
        SetVisible(row, false);
    }
    return 0;
}

// Fills the cos(φ)(U) panel from eight words at 48817. If the reply is not accepted, the function
// returns 0 and changes nothing.
int ReadCosphiOfU(Modbus& link, const ReactiveGroups& g, vcl::TComponent& form, const ReactiveOptions& opt,
                  std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.CosphiOfU}, QStringLiteral("Cosphi(U)..."));
    if (frame >= 0)
        return frame;
    if (link.Request(48817, 8, 3))
        return 1;
    if (!Accepted(link, 3))
        return 0;
    const auto w = [&link](int k) { return Word(link, k); };
    // Words 0 and 1 are signed limits in thousandths. Words 2 to 5 are voltages and words 6 and 7
    // are lock percentages.
    const std::pair<const char*, QString> shown[] = {
        {"Label_CosphiOfU_UpperLimit", CosPhiText(SignedWord(link, 0), 1000, opt.sign)},
        {"Label_CosphiOfU_LowerLimit", CosPhiText(SignedWord(link, 1), 1000, opt.sign)},
        {"Label_CosphiOfU_Vmin", Volts(w(2))},
        {"Label_CosphiOfU_Vmax", Volts(w(3))},
        {"Label_CosphiOfU_V1", Volts(w(4))},
        {"Label_CosphiOfU_V2", Volts(w(5))},
        {"Label_CosphiOfU_Lockin", UnsignedPercent(w(6))},
        {"Label_CosphiOfU_Lockout", UnsignedPercent(w(7))},
    };
    for (const auto& [name, text] : shown) {
        Show(form, name, text);
        BlueLabels(form, {name});
    }
    return 0;
}

// Fills the reactive-at-night panel from one 18-word block at 48798. The words run in the order of
// the table below, up to the response delay in word 17.
int ReadQByNight(Modbus& link, const ReactiveGroups& g, vcl::TComponent& form, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.QbyNight}, QStringLiteral("Q Nig..."));
    if (frame >= 0)
        return frame;
    if (link.Request(48798, 18, 3))
        return 1;
    if (!Accepted(link, 3))
        return 0;
    const auto w = [&link](int k) { return Word(link, k); };
    const std::pair<const char*, QString> shown[] = {
        {"Label_QTMode", EnableWord(w(0))},
        {"Label_ConstQ_Percent", SignedPercent(w(1))},
        {"Label_QP_Q_Upper", SignedPercent(w(2))},
        {"Label_QP_Q_Lower", SignedPercent(w(3))},
        {"Label_QP_Upper_Limit", SignedPercent(w(4))},
        {"Label_QP_Lower_Limit", SignedPercent(w(5))},
        {"Label_QP_Lockin_V", VoltsNoBlank(w(6))},
        {"Label_QP_Lockout_V", VoltsNoBlank(w(7))},
        {"Label_QU_Upper_Limit", SignedPercent(w(8))},
        {"Label_QU_Lower_Limit", SignedPercent(w(9))},
        {"Label_QU_Vmin", VoltsNoBlank(w(10))},
        {"Label_QU_Vmax", VoltsNoBlank(w(11))},
        {"Label_QU_V1", VoltsNoBlank(w(12))},
        {"Label_QU_V2", VoltsNoBlank(w(13))},
        {"Label_QU_P_Lock_in", SignedPercent(w(14))},
        {"Label_QU_P_Lock_out", SignedPercent(w(15))},
        {"Label_QU_Hysteresis", VoltsNoBlank(w(16))},
        {"Label_Response_Delay", FormatScaledFloat(static_cast<float>(w(17)), 100) + QStringLiteral(" sec")},
    };
    for (const auto& [name, text] : shown) {
        Show(form, name, text);
        BlueLabels(form, {name});
    }
    return 0;
}

namespace {

// One Q(P) curve: its panel, block and label suffix.
int ReadQofPCurve(Modbus& link, vcl::TWinControl* panel, int block, const QString& suffix, const QString& progress,
                  vcl::TComponent& form, const ReactiveOptions& opt, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {panel}, progress);
    if (frame >= 0)
        return frame;
    // 22 words are read: mode, set point, then ten P/Q pairs.
    if (link.Request(block, 22, 3))
        return 1;
    if (!Accepted(link, 3))
        return 0;
    auto label = [&](const QString& base) { return FindLabel(form, QStringLiteral("Label_QofP_") + base + suffix); };
    // Zero means "Rated". Any other value means "Actual".
    SetText(label(QStringLiteral("Mode")), Word(link, 0) == 0 ? QStringLiteral("Rated") : QStringLiteral("Actual"));
    SetText(label(QStringLiteral("SetPoint")), QString::number(SignedWord(link, 1)));
    // Point k takes word 2+2k for P and 3+2k for Q. For k = 9 these are words 20 and 21, the last
    // two of the block.
    for (int k = 0; k < 10; ++k)
        SetText(label(QStringLiteral("P%1").arg(k)), PointPercentText(Word(link, 2 + 2 * k)));
    for (int k = 0; k < 10; ++k)
        SetText(label(QStringLiteral("Q%1").arg(k)), PointSideText(SignedWord(link, 3 + 2 * k), opt.sign));
    // The blue marking waits until every text is set. Once the reply is accepted, nothing can
    // return early before this point.
    rows::Blue(label(QStringLiteral("Mode")));
    rows::Blue(label(QStringLiteral("SetPoint")));
    for (int k = 0; k < 10; ++k) {
        rows::Blue(label(QStringLiteral("P%1").arg(k)));
        rows::Blue(label(QStringLiteral("Q%1").arg(k)));
    }
    return 0;
}

} // namespace

// Reads the plain Q(P) curve into the labels without a suffix.
int ReadQofP(Modbus& link, const ReactiveGroups& g, vcl::TComponent& form, const ReactiveOptions& opt, std::uint8_t stop)
{
    return ReadQofPCurve(link, g.QofP, kQofPBlock, QString(), QStringLiteral("Q(P)..."), form, opt, stop);
}

// Reads the daytime Q(P) curve into the "_DT" labels, for example Label_QofP_P3_DT.
int ReadQofPDaytime(Modbus& link, const ReactiveGroups& g, vcl::TComponent& form, const ReactiveOptions& opt,
                    std::uint8_t stop)
{
    return ReadQofPCurve(link, g.QofPDaytime, kQofPDaytimeBlock, QStringLiteral("_DT"), QStringLiteral("Q(P) DT..."),
                         form, opt, stop);
}

// Fills the extended cos(φ)-of-P panel. It reads 17 words of set point and eight points, then the
// shared lock voltages from 48786 into the "_Ext" labels.
int ReadExtendCosphiP(Modbus& link, const ReactiveGroups& g, vcl::TComponent& form, const ReactiveOptions& opt,
                      std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.ExtendCosphiP}, QStringLiteral("Ext. CosP.."));
    if (frame >= 0)
        return frame;
    if (link.Request(48848, 17, 3))
        return 1;
    if (!Accepted(link, 3))
        return 0;
    Show(form, "Label_ExtendCosphiP_SetPoint", QString::number(SignedWord(link, 0)));
    // Point k (1 to 8) takes word 2k-1 for power and word 2k for cos(φ). For k = 8 these are words
    // 15 and 16, the last of the block.
    for (int k = 1; k <= 8; ++k) {
        SetText(FindLabel(form, QStringLiteral("Label_ExtendCosphiP_P%1").arg(k)), PointPercentText(Word(link, 2 * k - 1)));
        SetText(FindLabel(form, QStringLiteral("Label_ExtendCosphiP_CosP%1").arg(k)),
                PointSideText(SignedWord(link, 2 * k), opt.sign));
    }
    if (link.Request(48786, 2, 3))
        return 1;
    if (Accepted(link, 3)) {
        Show(form, "Label_CosLockInVolt_Ext", Volts(Word(link, 0)));
        Show(form, "Label_CosLockOutVolt_Ext", Volts(Word(link, 1)));
        BlueLabels(form, {"Label_CosLockInVolt_Ext", "Label_CosLockOutVolt_Ext"});
    }
    // Blue marking for the curve labels comes only after the 48786 read succeeds. A failed request
    // there returns 1 before this point.
    BlueLabels(form, {"Label_ExtendCosphiP_SetPoint"});
    for (int k = 1; k <= 8; ++k) {
        BlueLabels(form, QStringLiteral("Label_ExtendCosphiP_P%1").arg(k));
        BlueLabels(form, QStringLiteral("Label_ExtendCosphiP_CosP%1").arg(k));
    }
    return 0;
}

// Fills the active power panel: management mode and limit, ramp-up rate, and, only when slope is
// 1, the slope time from 48514.
int ReadActivePower(Modbus& link, const ReactiveGroups& g, vcl::TComponent& form, const ReactiveOptions& opt,
                    std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.Active}, QStringLiteral("Active P..."));
    if (frame >= 0)
        return frame;
    // Word 0 is an on/off flag, and word 1 is a percentage that may be signed.
    if (link.Request(798, 2, 3))
        return 1;
    if (Accepted(link, 3)) {
        Show(form, "Label_PowerManageMode", EnableWord(Word(link, 0)));
        Show(form, "Label_PowerManage", SignedPercent(Word(link, 1)));
        BlueLabels(form, {"Label_PowerManageMode", "Label_PowerManage"});
    }
    if (link.Request(864, 1, 3))
        return 1;
    if (Accepted(link, 3)) {
        Show(form, "Label_RampUp", UnsignedPercent(Word(link, 0)));
        BlueLabels(form, {"Label_RampUp"});
    }
    if (opt.slope == 1) {
        if (link.Request(48514, 1, 3))
            return 1;
        if (Accepted(link, 3)) {
            Show(form, "Label_ActiveSlope", Seconds(Word(link, 0)));
            BlueLabels(form, {"Label_ActiveSlope"});
        }
    }
    return 0;
}

// Fills the P(U) panel from three separate reads. Any failed request stops the rest.
int ReadPofU(Modbus& link, const ReactiveGroups& g, vcl::TComponent& form, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.PofU}, QStringLiteral("P(U)..."));
    if (frame >= 0)
        return frame;
    // Six words: mode, recovery time, two lock-in/lock-out percentages and two lock voltages.
    if (link.Request(48544, 6, 3))
        return 1;
    if (Accepted(link, 3)) {
        const auto w = [&link](int k) { return Word(link, k); };
        const std::pair<const char*, QString> shown[] = {
            {"Label_ProvrMode", EnableWord(w(0))},      {"Label_ProvrRecTime", Seconds(w(1))},
            {"Label_ProvrLockInP", UnsignedPercent(w(2))}, {"Label_ProvrLockOutP", UnsignedPercent(w(3))},
            {"Label_ProvrLockInV", Volts(w(4))},        {"Label_ProvrLockOutV", Volts(w(5))},
        };
        for (const auto& [name, text] : shown) {
            Show(form, name, text);
            BlueLabels(form, {name});
        }
    }
    // 48550 between the two blocks belongs to the AU/NZ settings.
    if (link.Request(48551, 2, 3))
        return 1;
    if (Accepted(link, 3)) {
        Show(form, "Label_StopVoltage_Vac", Volts(Word(link, 0)));
        Show(form, "Label_PofU_Pend", UnsignedPercent(Word(link, 1)));
        BlueLabels(form, {"Label_StopVoltage_Vac", "Label_PofU_Pend"});
    }
    // The delay word is shown in hundredths of a second through FormatDiv100, unlike ReadQofU,
    // which divides by 100 as an integer.
    if (link.Request(48783, 1, 3))
        return 1;
    if (Accepted(link, 3)) {
        Show(form, "Label_ReDelayT1", FormatDiv100(static_cast<float>(Word(link, 0))) + QStringLiteral(" sec"));
        BlueLabels(form, {"Label_ReDelayT1"});
    }
    return 0;
}

// Fills the voltage suppression panel from four words at 48790. It returns 0 without changes if
// the reply is not accepted.
int ReadVoltageSuppression(Modbus& link, const ReactiveGroups& g, vcl::TComponent& form, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.Suppression}, QStringLiteral("Suppress..."));
    if (frame >= 0)
        return frame;
    if (link.Request(48790, 4, 3))
        return 1;
    if (!Accepted(link, 3))
        return 0;
    // This lambda gives floats for the scaled formatters. Word 3 is read separately as an int for
    // the percent text.
    const auto w = [&link](int k) { return static_cast<float>(Word(link, k)); };
    Show(form, "Label_VoltageSuppression_V1", FormatScaledFloat(w(0), 10) + QStringLiteral(" V"));
    // The power factor is scaled by 100 and shown without any unit or side word.
    Show(form, "Label_VoltageSuppression_PF", FormatScaledFloat(w(1), 100));
    Show(form, "Label_VoltageSuppression_V2", FormatScaledFloat(w(2), 10) + QStringLiteral(" V"));
    Show(form, "Label_VoltageSuppression_PL", UnsignedPercent(Word(link, 3)));
    BlueLabels(form, {"Label_VoltageSuppression_V1", "Label_VoltageSuppression_PF", "Label_VoltageSuppression_V2",
                "Label_VoltageSuppression_PL"});
    return 0;
}

// Fills the Japanese active power panel from three words at 25361.
int ReadJapanActivePower(Modbus& link, const ReactiveGroups& g, vcl::TComponent& form, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.JapanActive}, QStringLiteral("Active Pow..."));
    if (frame >= 0)
        return frame;
    if (link.Request(25361, 3, 3))
        return 1;
    if (!Accepted(link, 3))
        return 0;
    const int manage = Word(link, 0);
    // Only codes 0 and 1 have text. Any other value leaves the old text, but the label is still
    // turned blue below.
    if (manage == 0 || manage == 1)
        Show(form, "Label_JapanPowerManage", manage == 0 ? QStringLiteral("OFF") : QStringLiteral("RATED"));
    // Both the percentage and the slope are shown as bare numbers, with no unit or scaling.
    Show(form, "Label_JapanActivePercentage", QString::number(Word(link, 1)));
    Show(form, "Label_JapanActiveSlope", QString::number(Word(link, 2)));
    BlueLabels(form, {"Label_JapanPowerManage", "Label_JapanActivePercentage", "Label_JapanActiveSlope"});
    return 0;
}

} // namespace groups
