// Shared pieces of the command tests: the application, recorded dialogs (message boxes
// recorded and answered OK, prompts and open dialogs cancelled).
#pragma once

#include "support/Dialogs.h"
#include "support/QtApp.h"
#include "vcl/Services.h"

using testsupport::EnsureApplication;
using RecordedDialogs = testsupport::ScriptedDialogs;

// A clock whose pauses take no time and are added up.
struct CountingTime : vcl::TimeService {
    int slept = 0;
    void Sleep(int ms) override { slept += ms; }
};
