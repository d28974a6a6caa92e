/*
 * Builds and finds the power meter's controls on a form, then reads the meter's serial number and
 * firmware into them. BuildPowerMeterGroup adds the rows once. Both it and FindPowerMeterGroup
 * look every control up by name, so a pointer is null for whatever the form lacks. PowerMeterIdOf
 * checks a typed ID, and PowerMeterId gives the requests the one last taken.
 */
#include "groups/PowerMeter.h"

#include "common/Myfunc.h"
#include "groups/Version.h"
#include "vcl/IniFile.h"

namespace groups {

PowerMeterGroup FindPowerMeterGroup(const vcl::TComponent& form)
{
    PowerMeterGroup g;
    g.Panel = FindPanel(form, QStringLiteral("Group_PowerMeterInfo"));
    g.MeterId = dynamic_cast<vcl::TComboBox*>(form.FindComponent(QStringLiteral("Combo_PowerMeter_ID")));
    g.Serial = FindLabel(form, QStringLiteral("Label_PowerMeter_SN"));
    g.FwVersion = FindLabel(form, QStringLiteral("Label_PowerMeter_FW_Version"));
    g.FwDate = FindLabel(form, QStringLiteral("Label_PowerMeter_FW_Date"));
    return g;
}

PowerMeterGroup BuildPowerMeterGroup(vcl::TComponent& form)
{
    auto* panel = FindPanel(form, QStringLiteral("Group_PowerMeterInfo"));
    // The rows are built only when the panel exists and the combo does not yet, so a second call
    // adds nothing.
    if (panel && !form.FindComponent(QStringLiteral("Combo_PowerMeter_ID"))) {
        int top = kFirstRowTop;
        CaptionLabel(&form, panel, QStringLiteral("Label5161"), QStringLiteral("Meter ID"), 10, top + 3);
        auto* combo = new vcl::TComboBox(&form);
        combo->SetName(QStringLiteral("Combo_PowerMeter_ID"));
        combo->SetParent(panel);
        combo->SetBounds(kValueLeft, top, 80, 24);
        // This is an editable drop-down: the three items are offered, but the user may type an ID
        // not in the list.
        combo->SetStyle(vcl::csDropDown);
        for (const char* id : {"252", "253", "254"})
            combo->Items()->Add(QLatin1String(id));
        combo->SetText(QString::number(kDefaultPowerMeterId));
        top += kRowPitch + 6;
        CaptionLabel(&form, panel, QStringLiteral("Label5162"), QStringLiteral("Serial Number"), 10, top);
        ValueLabel(&form, panel, QStringLiteral("Label_PowerMeter_SN"), kValueLeft, top, 160);
        top += kRowPitch;
        CaptionLabel(&form, panel, QStringLiteral("Label5163"), QStringLiteral("FW Version"), 10, top);
        ValueLabel(&form, panel, QStringLiteral("Label_PowerMeter_FW_Version"), kValueLeft, top);
        top += kRowPitch;
        CaptionLabel(&form, panel, QStringLiteral("Label5164"), QStringLiteral("FW Date"), 10, top);
        ValueLabel(&form, panel, QStringLiteral("Label_PowerMeter_FW_Date"), kValueLeft, top);
    }
    return FindPowerMeterGroup(form);
}

std::optional<std::uint8_t> PowerMeterIdOf(const QString& text)
{
    std::int64_t id = 0;
    // Example: " 253 " gives 253 after trimming; "0", "255" or text that is no whole number give
    // nothing.
    if (!vcl::TryStrToWhole(text.trimmed(), id) || id < 1 || id > 254)
        return std::nullopt;
    return static_cast<std::uint8_t>(id);
}

std::uint8_t PowerMeterId(const PowerMeterGroup& g)
{
    // Without the combo the group is absent, and 0 is returned whatever Id holds.
    return g.MeterId ? g.Id : 0;
}

int ReadPowerMeterInfo(Modbus& link, PowerMeterGroup& g, std::uint8_t stop)
{
    const int frame = FrameStart(link, stop, {g.Panel}, QStringLiteral("Meter..."));
    if (frame >= 0)
        return frame;
    // After a miss the meter answers a fence of its own registers before a reply of it is taken.
    link.NamePowerMeter(link.WireId());
    // Seven words hold the serial's 14 bytes, taken from the reply's fourth byte on.
    if (link.Request(3072, 7, 3))
        return 1;
    if (Accepted(link, 3))
        SetText(g.Serial, SerialText(&link.Reply[3], 14));
    // Word 0 gives the firmware version text, and word 1 the build week text.
    if (link.Request(258, 2, 4))
        return 1;
    if (Accepted(link, 4)) {
        SetText(g.FwVersion, VersionText(Word(link, 0)));
        SetText(g.FwDate, BuildWeekText(Word(link, 1)));
    }
    return 0;
}

} // namespace groups
