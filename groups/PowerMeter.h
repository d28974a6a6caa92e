// The "Power Meter Info." group (Group_PowerMeterInfo): the external meter's serial number and
// firmware, read under the meter's own slave ID (the polling loop switches to it and back).
#pragma once

#include "groups/ReaderFrame.h"

#include <cstdint>
#include <optional>

namespace groups {

constexpr std::uint8_t kDefaultPowerMeterId = 252;

struct PowerMeterGroup {
    vcl::TWinControl* Panel = nullptr;     // Group_PowerMeterInfo
    vcl::TComboBox* MeterId = nullptr;     // Combo_PowerMeter_ID: the meter's slave ID as text
    vcl::TLabel* Serial = nullptr;         // Label_PowerMeter_SN
    vcl::TLabel* FwVersion = nullptr;      // Label_PowerMeter_FW_Version
    vcl::TLabel* FwDate = nullptr;         // Label_PowerMeter_FW_Date
    // The meter's slave ID last taken from the combo; the text shown may be an entry not yet
    // taken (or refused).
    std::uint8_t Id = kDefaultPowerMeterId;
};

PowerMeterGroup BuildPowerMeterGroup(vcl::TComponent& form);
PowerMeterGroup FindPowerMeterGroup(const vcl::TComponent& form);

// The meter ID a text names: a whole number from 1 to 254, an address a slave may have.
// Nothing for any other text (a number past 254 would address another device by its low bits).
std::optional<std::uint8_t> PowerMeterIdOf(const QString& text);

// The meter's slave ID the requests go to: the one last taken (0 without the group).
std::uint8_t PowerMeterId(const PowerMeterGroup& g);

// The meter reader; the link's SlaveId must already address the meter.
int ReadPowerMeterInfo(Modbus& link, PowerMeterGroup& g, std::uint8_t stop);

} // namespace groups
