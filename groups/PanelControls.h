// Builders for the settings controls inside a group panel: edits, buttons, combo boxes, check
// boxes and ON/OFF radio pairs. Each control is owned by the form, named, and placed in its
// parent; captions follow the interface language (Tag 1) where a caption is shown.
#pragma once

#include "vcl/StdCtrls.h"

#include <QString>
#include <initializer_list>

namespace groups {

// Height of an edit, combo box or button in a panel row; rows with one use this pitch.
constexpr int kControlHeight = 22;
constexpr int kControlPitch = 26;

vcl::TEdit* PanelEdit(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& name,
                      int left, int top, int width = 70);
vcl::TButton* PanelButton(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& name,
                          const QString& caption, int left, int top, int width);
// A drop-down list (items only, no edit).
vcl::TComboBox* PanelCombo(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& name,
                           std::initializer_list<const char*> items, int left, int top, int width);
vcl::TCheckBox* PanelCheck(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& name,
                           const QString& caption, int left, int top, int width = 60);

// Two radio buttons in a frameless holder of their own (radio buttons group by parent, so every
// pair needs its own): `on` on the left, `off` beside it.
struct RadioPair {
    vcl::TPanel* Holder = nullptr;
    vcl::TRadioButton* On = nullptr;
    vcl::TRadioButton* Off = nullptr;
};
RadioPair PanelRadioPair(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& holderName,
                         const QString& onName, const QString& onCaption, const QString& offName,
                         const QString& offCaption, int left, int top, int width = 160);

// A frameless holder for a part of a panel that is shown or hidden as one (a sub-panel).
vcl::TPanel* PanelPart(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& name,
                       int left, int top, int width, int height);

// ---- Controls that show the inverter's state -------------------------------------------------
// Readers show a state in a radio button, check box or drop-down only through these, which is
// what makes the control one that shows the inverter's state: ClearShownStates empties exactly
// those, and the next of these calls on one shows the state read (and gives it back the enabled
// state it had). None of them posts anything: the controls post on a user's press or pick.
//
// Checks a radio button (which unchecks its partners). quiet: its OnClick does not run.
void ShowChecked(vcl::TRadioButton* radio, bool quiet = false);
// Ticks or unticks a check box (its OnClick runs when that changes it, as for any code).
void ShowTicked(vcl::TCheckBox* box, bool on);
// Chooses an item of a drop-down (-1: none).
void ShowItem(vcl::TComboBox* box, int index);
// Checks `on` when the condition holds, else `off` (the reader's way of showing a switch).
void ShowSwitch(const RadioPair& pair, bool on);
void ShowSwitch(vcl::TRadioButton* on, vcl::TRadioButton* off, bool isOn);
// Every control of the form that has shown an inverter's state shows none until it is read again
// (another inverter is shown, or a link opens): its radio group all unchecked, a check box
// unticked and greyed, a drop-down with no item. Nothing is posted and no OnClick runs.
void ClearShownStates(vcl::TComponent& form);

// A control of the form by name and kind, or nullptr.
template <class T>
T* FindAs(const vcl::TComponent& form, const QString& name)
{
    return dynamic_cast<T*>(form.FindComponent(name));
}

// A label's text and colour at once (when the label exists).
void SetValue(vcl::TLabel* label, const QString& text, vcl::TColor colour = vcl::clBlue);

} // namespace groups
