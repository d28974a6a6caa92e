// The power-meter reader: the meter's own serial number and firmware.
#include "GroupsTestSupport.h"

#include "groups/PowerMeter.h"

namespace {

using namespace groupstest;

TEST_F(GroupsOnPty, PowerMeterShowsSerialAndFirmware)
{
    MakeGroupPanel(*form, "Group_PowerMeterInfo", 1250);
    groups::PowerMeterGroup meter = groups::BuildPowerMeterGroup(*form);
    ASSERT_NE(meter.MeterId, nullptr);
    EXPECT_EQ(meter.MeterId->Text(), "252");
    EXPECT_EQ(groups::PowerMeterId(meter), 252);
    // Only an address a slave may have names the meter: a larger number is not cut to its low
    // bits (257 would read the inverter at ID 1 as the meter).
    const std::pair<const char*, int> ids[] = {
        {"253", 253}, {"1", 1}, {"254", 254}, {" 12 ", 12}, {"$FC", 252},
        {"257", -1}, {"509", -1}, {"255", -1}, {"0", -1}, {"300", -1}, {"-1", -1},
        {"abc", -1}, {"meter", -1}, {"", -1}, {"2.5", -1}, {"12abc", -1}, {"0x100000001", -1},
    };
    for (const auto& [text, id] : ids) {
        const std::optional<std::uint8_t> taken = groups::PowerMeterIdOf(QString::fromLatin1(text));
        EXPECT_EQ(taken ? int{*taken} : -1, id) << text;
    }
    // The requests go to the ID last taken, whatever the box shows meanwhile.
    meter.MeterId->SetText("257");
    EXPECT_EQ(groups::PowerMeterId(meter), 252);

    bus.AddInverter(253, 9600);
    const char serial[] = "PM-2024 x0007";
    for (int w = 0; w < 7; ++w)
        bus.SetHolding(253, 3072 + w, static_cast<std::uint16_t>(serial[2 * w] << 8 | serial[2 * w + 1]));
    bus.SetInput(253, 258, 0x0105);
    bus.SetInput(253, 259, 0x1407);
    link.SlaveId = 253;
    ASSERT_EQ(groups::ReadPowerMeterInfo(link, meter, 0), 0);
    EXPECT_EQ(host.panels[2], "Meter...");
    EXPECT_EQ(meter.Serial->Caption(), "PM20240007");
    EXPECT_EQ(meter.FwVersion->Caption(), "V1.05");
    EXPECT_EQ(meter.FwDate->Caption(), "Y20W07");
    for (const auto& f : bus.Frames())
        EXPECT_EQ(f.bytes[0], 253);

    meter.Panel->SetVisible(false);
    EXPECT_EQ(groups::ReadPowerMeterInfo(link, meter, 0), 0);
    EXPECT_EQ(groups::ReadPowerMeterInfo(link, meter, 1), 1);
    EXPECT_EQ(bus.Frames().size(), 2u);
}

} // namespace
