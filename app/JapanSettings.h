// The writes of the Japanese-market panels: mode coils and test switches, the protection masks
// (one bit of a mask word, read from the inverter and written back whole when the command runs),
// the user settings of the three-phase panel and of both layouts of the enumerated grid settings,
// and the run-state command that rewrites the islanding bits of the mask word on the inverter.
#pragma once

#include "app/SettingBinding.h"

#include <QString>
#include <span>

class Modbus;

namespace settings {

std::span<const Binding> JapanBindings();

// The run-state command: reads the mask word and writes it back with its low four bits set for
// the chosen islanding detection (item 0 none, 1 active, 2 passive, 3 both). Without a valid
// reply to the read nothing is written, and the window says so under the command's name.
// Returns 1 when the link failed, else 0.
int ExecuteRunStateMode(Modbus& link, const QString& command);

} // namespace settings
