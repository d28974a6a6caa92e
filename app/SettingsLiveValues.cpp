#include "app/SettingsLiveValues.h"

#include "vcl/Kit.h"

namespace settings {

namespace {

// The power-production label goes red with the relay-function label.
bool PaintPowerProduction(const Context& ctx, Post&)
{
    if (ctx.form)
        if (auto* label = dynamic_cast<vcl::TLabel*>(ctx.form->FindComponent(QStringLiteral("Label_PowerPro1"))))
            label->Font()->SetColor(vcl::clRed);
    return true;
}

} // namespace

std::vector<Binding> LiveValueBindings()
{
    // The relay test and the string-current configuration go to the inverter shown alone.
    return {
        Binding("Btn_DryContactTest3PON").Code(CmdDryContactTestOn).NoValue().OneInverter(kShownInverterRefusal)
            .Paint("Label_MultiRelay1").Adjust(PaintPowerProduction),
        Binding("Btn_DryContactTest3POFF").Code(CmdDryContactTestOff).NoValue().OneInverter(kShownInverterRefusal)
            .Paint("Label_MultiRelay1").Adjust(PaintPowerProduction),
        Binding("Btn_StrCurrentEnableDC12").Code(CmdEnableStringCurrentDc12).NoValue().OneInverter(kShownInverterRefusal),
    };
}

} // namespace settings
