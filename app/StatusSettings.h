// The settings rows of the status, night-mode, country and service groups that need nothing of
// the window (maximum power, constant voltage and country are the window's own).
#pragma once

#include "app/SettingBinding.h"

#include <QString>
#include <vector>

namespace settings {

std::vector<Binding> StatusBindings();

// Why a calibration point, or a gain of the gains panel, goes nowhere: its panel's input box
// shows no input.
extern const QString kNoCalibrationInput;
extern const QString kNoGainInput;

} // namespace settings
