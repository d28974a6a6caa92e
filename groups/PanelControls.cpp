/*
 * Creates the settings controls of a group panel and tracks which radio buttons, check boxes and
 * drop-downs show an inverter's state. Every builder goes through Place, which gives the control
 * its owner, name, parent and bounds. Each builder then shifts the control's top to suit its kind
 * and sets its caption, style or Tag. The Show functions mark a control through a property on its
 * widget. On the next show they also give back the enabled state that ClearShownStates saved when
 * it greyed a check box. ClearShownStates walks the form's components and empties only the marked
 * ones, detaching OnClick around each change of a radio or check box.
 */
#include "groups/PanelControls.h"

#include <QVariant>
#include <QWidget>

namespace groups {

namespace {

template <class T>
T* Place(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& name, int left, int top,
         int width, int height)
{
    T* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

} // namespace

vcl::TEdit* PanelEdit(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& name, int left,
                      int top, int width)
{
    // Each kind has its own offset from the row's top: an edit sits 2 pixels up, a button 3 up and
    // 2 taller, and a check box 1 up at a fixed height of 20.
    return Place<vcl::TEdit>(owner, parent, name, left, top - 2, width, kControlHeight);
}

vcl::TButton* PanelButton(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& name,
                          const QString& caption, int left, int top, int width)
{
    auto* b = Place<vcl::TButton>(owner, parent, name, left, top - 3, width, kControlHeight + 2);
    b->SetCaption(caption);
    // Tag 1 puts the caption under the interface-language translation, as for check boxes.
    b->SetTag(1);
    return b;
}

vcl::TComboBox* PanelCombo(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& name,
                           std::initializer_list<const char*> items, int left, int top, int width)
{
    auto* c = Place<vcl::TComboBox>(owner, parent, name, left, top - 2, width, kControlHeight);
    c->SetStyle(vcl::csDropDownList);
    for (const char* item : items)
        c->Items()->Add(QString::fromUtf8(item));
    c->SetDropDownCount(18);
    return c;
}

vcl::TCheckBox* PanelCheck(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& name,
                           const QString& caption, int left, int top, int width)
{
    auto* c = Place<vcl::TCheckBox>(owner, parent, name, left, top - 1, width, 20);
    c->SetCaption(caption);
    c->SetTag(1);
    return c;
}

vcl::TPanel* PanelPart(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& name, int left,
                       int top, int width, int height)
{
    auto* p = Place<vcl::TPanel>(owner, parent, name, left, top, width, height);
    p->SetBevelOuter(vcl::TPanel::bvNone);
    // Without a parent the panel keeps its own default colour.
    if (parent)
        p->SetColor(parent->Color());
    return p;
}

RadioPair PanelRadioPair(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& holderName,
                         const QString& onName, const QString& onCaption, const QString& offName,
                         const QString& offCaption, int left, int top, int width)
{
    RadioPair r;
    r.Holder = PanelPart(owner, parent, holderName, left, top - 2, width, 20);
    // Example: width 160 gives each radio 80; width 161 gives On 80 and Off 81 starting at 80, so
    // the two always fill the holder's width.
    const int half = width / 2;
    r.On = Place<vcl::TRadioButton>(owner, r.Holder, onName, 0, 0, half, 20);
    r.On->SetCaption(onCaption);
    r.Off = Place<vcl::TRadioButton>(owner, r.Holder, offName, half, 0, width - half, 20);
    r.Off->SetCaption(offCaption);
    return r;
}

namespace {

// Marks on the control's widget, so that they go with the control: it has shown an inverter's
// state; and, while it shows none, the enabled state the program gave it.
constexpr char kShowsState[] = "showsInverterState";
constexpr char kEnabledWhenRead[] = "enabledWhenRead";

// Marks the control as showing a state. If ClearShownStates greyed it, this restores the saved
// enabled state and drops the saved value, so the restore happens only once. A control without a
// widget is neither marked nor restored.
void Shown(vcl::TControl& c)
{
    QWidget* w = c.Handle();
    if (!w)
        return;
    w->setProperty(kShowsState, true);
    const QVariant enabled = w->property(kEnabledWhenRead);
    if (enabled.isValid()) {
        w->setProperty(kEnabledWhenRead, QVariant());
        c.SetEnabled(enabled.toBool());
    }
}

bool ShowsState(const vcl::TControl& c) { return c.Handle() && c.Handle()->property(kShowsState).toBool(); }

// Runs `change` with the control's OnClick detached.
template <class T, class F>
void Quietly(T& c, F change)
{
    // The handler is moved out and back, so the control holds none while change runs and gets the
    // same one afterwards.
    auto handler = std::move(c.OnClick);
    c.OnClick = nullptr;
    change();
    c.OnClick = std::move(handler);
}

} // namespace

void ShowChecked(vcl::TRadioButton* radio, bool quiet)
{
    if (!radio)
        return;
    Shown(*radio);
    if (!quiet)
        radio->SetChecked(true);
    else if (!radio->Checked())
        Quietly(*radio, [radio] { radio->SetChecked(true); });
}

void ShowTicked(vcl::TCheckBox* box, bool on)
{
    if (!box)
        return;
    Shown(*box);
    box->SetChecked(on);
}

void ShowItem(vcl::TComboBox* box, int index)
{
    if (!box)
        return;
    Shown(*box);
    box->SetItemIndex(index);
}

void ClearShownStates(vcl::TComponent& form)
{
    for (int i = 0; i < form.ComponentCount(); ++i) {
        auto* c = dynamic_cast<vcl::TControl*>(form.Components(i));
        if (!c || !ShowsState(*c))
            continue;
        if (auto* radio = dynamic_cast<vcl::TRadioButton*>(c)) {
            // The whole group: its partners may have been checked by the user since.
            vcl::TWinControl* group = radio->Parent();
            // Every radio sharing the parent is unchecked, the marked one included, each with its
            // OnClick detached.
            for (int k = 0; group && k < group->ControlCount(); ++k)
                if (auto* partner = dynamic_cast<vcl::TRadioButton*>(group->Controls(k)))
                    Quietly(*partner, [partner] { partner->SetChecked(false); });
            Quietly(*radio, [radio] { radio->SetChecked(false); });
        } else if (auto* box = dynamic_cast<vcl::TCheckBox*>(c)) {
            // Unticked alone would read as "off", and a press on it would switch it on.
            QWidget* w = box->Handle();
            // The enabled state is saved only when none is stored yet. Otherwise a second clear
            // before any new show would save the greyed state, and the box would stay disabled
            // after the next show.
            if (!w->property(kEnabledWhenRead).isValid()) {
                w->setProperty(kEnabledWhenRead, box->Enabled());
                box->SetEnabled(false);
            }
            Quietly(*box, [box] { box->SetChecked(false); });
        } else if (auto* combo = dynamic_cast<vcl::TComboBox*>(c)) {
            // The drop-down is emptied directly, without Quietly.
            combo->SetItemIndex(-1);
        }
    }
}

void ShowSwitch(vcl::TRadioButton* on, vcl::TRadioButton* off, bool isOn)
{
    // The chosen radio is checked with its OnClick running, because quiet keeps its default of
    // false.
    ShowChecked(isOn ? on : off);
}

void ShowSwitch(const RadioPair& pair, bool on) { ShowSwitch(pair.On, pair.Off, on); }

void SetValue(vcl::TLabel* label, const QString& text, vcl::TColor colour)
{
    if (!label)
        return;
    label->SetCaption(text);
    label->Font()->SetColor(colour);
}

} // namespace groups
