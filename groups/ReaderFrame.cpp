#include "groups/ReaderFrame.h"

#include "groups/PanelControls.h"
#include "link/LinkHost.h"

#include <QVariant>
#include <QWidget>

namespace groups {

// The checks run in the frame's order, so a stop wins over a pending command and a pending command
// wins over visibility. An empty or all-null panel list returns 0 without touching the status
// panel.
int FrameStart(Modbus& link, std::uint8_t stop, std::initializer_list<const vcl::TControl*> panels,
               const QString& progress)
{
    if (stop == 1)
        return 1;
    if (link.CommandCode != 0)
        return 0;
    bool visible = false;
    for (const vcl::TControl* p : panels)
        visible = visible || (p && p->Visible());
    if (!visible)
        return 0;
    link.Host().SetStatusPanel(2, progress);
    return -1;
}

namespace {

// The header band's captions name its buttons; a colour there tells how a command went, never
// that a value is old.
bool InHeaderBand(const vcl::TControl& c)
{
    // Walks every ancestor, so a label nested deeper inside the band is skipped too.
    for (const vcl::TControl* p = c.Parent(); p; p = p->Parent())
        if (p->Name() == QLatin1String("Group_Top"))
            return true;
    return false;
}

template <class F>
void ForEachLabel(vcl::TComponent& form, F f)
{
    for (int i = 0; i < form.ComponentCount(); ++i) {
        vcl::TComponent* c = form.Components(i);
        // The class name must match exactly, so a subclass of TLabel reports another name and is
        // left out.
        if (c->ClassName() == QLatin1String("TLabel") && !InHeaderBand(*static_cast<vcl::TLabel*>(c)))
            f(*static_cast<vcl::TLabel*>(c));
    }
}

// Every label of colour `from` becomes a "??" of colour `to`.
void RecolourLabels(vcl::TComponent& form, vcl::TColor from, vcl::TColor to)
{
    ForEachLabel(form, [from, to](vcl::TLabel& l) {
        // Only an exact colour match changes a label; a silver flag label is neither blue nor red,
        // so both passes leave it alone.
        if (l.Font()->Color() == from) {
            l.SetCaption(QStringLiteral("??"));
            l.Font()->SetColor(to);
        }
    });
}

} // namespace

void MarkBlueLabelsStale(vcl::TComponent& form) { RecolourLabels(form, vcl::clBlue, vcl::clRed); }

void RecoverRedLabels(vcl::TComponent& form) { RecolourLabels(form, vcl::clRed, vcl::clBlue); }

namespace {

// The unread state of a declared control, kept on its widget.
constexpr char kUnreadCaption[] = "unreadCaption";
constexpr char kUnreadColour[] = "unreadColour";
constexpr char kUnreadVisible[] = "unreadVisible";
constexpr char kUnreadEnabled[] = "unreadEnabled";
constexpr char kTypedForInverter[] = "typedForInverter";

// Nothing is stored for a control without a widget, so ShowUnread never resets it.
void Declare(const vcl::TControl* control, const char* what, const QVariant& unread)
{
    if (control && control->Handle())
        control->Handle()->setProperty(what, unread);
}

} // namespace

void ReadsCaption(vcl::TLabel* label, const QString& unread) { Declare(label, kUnreadCaption, unread); }

void ReadsCaptionAndColour(vcl::TLabel* label, const QString& unread)
{
    ReadsCaption(label, unread);
    ReadsColour(label);
}

void ReadsColour(vcl::TLabel* label)
{
    // ShowUnread restores the colour the label has at declaration time, so a builder must set the
    // label's colour before calling this.
    if (label)
        Declare(label, kUnreadColour, static_cast<qlonglong>(label->Font()->Color()));
}

void ReadsVisibility(vcl::TControl* control)
{
    if (control)
        Declare(control, kUnreadVisible, control->Visible());
}

void ReadsEnabled(vcl::TControl* control)
{
    if (control)
        Declare(control, kUnreadEnabled, control->Enabled());
}

// Storing an invalid QVariant removes the dynamic property, so ShowUnread finds no caption to
// restore and leaves the label's text as it is.
void ShowsNoInverterValue(vcl::TLabel& label) { Declare(&label, kUnreadCaption, QVariant()); }

void TypedForInverter(vcl::TControl* edit) { Declare(edit, kTypedForInverter, true); }

void ShowUnread(vcl::TComponent& form)
{
    for (int i = 0; i < form.ComponentCount(); ++i) {
        auto* c = dynamic_cast<vcl::TControl*>(form.Components(i));
        const QWidget* w = c ? c->Handle() : nullptr;
        if (!w)
            continue;
        if (auto* label = dynamic_cast<vcl::TLabel*>(c)) {
            // Properties never declared read back as invalid and are skipped, so each control
            // changes only in what was declared for it.
            if (const QVariant caption = w->property(kUnreadCaption); caption.isValid())
                label->SetCaption(caption.toString());
            if (const QVariant colour = w->property(kUnreadColour); colour.isValid())
                label->Font()->SetColor(static_cast<vcl::TColor>(colour.toLongLong()));
        }
        if (const QVariant visible = w->property(kUnreadVisible); visible.isValid())
            c->SetVisible(visible.toBool());
        if (const QVariant enabled = w->property(kUnreadEnabled); enabled.isValid())
            c->SetEnabled(enabled.toBool());
        // The flag is honoured only on a TEdit; any other control carrying it is left alone.
        if (w->property(kTypedForInverter).toBool())
            if (auto* edit = dynamic_cast<vcl::TEdit*>(c))
                edit->SetText(QString());
    }
    ClearShownStates(form);
}

vcl::TLabel* CaptionLabel(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& name,
                          const QString& caption, int left, int top, int width)
{
    auto* l = new vcl::TLabel(owner);
    l->SetName(name);
    l->SetParent(parent);
    // With AutoSize off, the caption cannot resize the label away from the bounds set next.
    l->SetAutoSize(false);
    l->SetBounds(left, top, width, 17);
    l->SetCaption(caption);
    l->SetTag(1);
    return l;
}

vcl::TLabel* ValueLabel(vcl::TComponent* owner, vcl::TWinControl* parent, const QString& name,
                        int left, int top, int width)
{
    auto* l = new vcl::TLabel(owner);
    l->SetName(name);
    l->SetParent(parent);
    l->SetAutoSize(false);
    l->SetBounds(left, top, width, 17);
    l->SetCaption(QStringLiteral("??"));
    l->Font()->SetColor(vcl::clBlue);
    // Only the caption is declared, so a value label left red by stale marking stays red after
    // ShowUnread until RecoverRedLabels turns it blue.
    ReadsCaption(l);
    return l;
}

vcl::TWinControl* FindPanel(const vcl::TComponent& form, const QString& name)
{
    // Returns nullptr both when no component has the name and when the component found is not a
    // TWinControl.
    return dynamic_cast<vcl::TWinControl*>(form.FindComponent(name));
}

vcl::TLabel* FindLabel(const vcl::TComponent& form, const QString& name)
{
    return dynamic_cast<vcl::TLabel*>(form.FindComponent(name));
}

} // namespace groups
