/*
 * Carries out the page-switch steps on a kit form by finding each page's scroll box and handing
 * the panel work to the form-level layout load and save. The scroll reset comes before the save,
 * and the password check runs apart from both, as the caller orders them.
 */
#include "design/PageSwitch.h"

#include "design/ModeState.h"
#include "design/PanelsOnForm.h"
#include "vcl/Services.h"
#include "vcl/StdCtrls.h"

namespace design {

int ResetPageScroll(vcl::TComponent& form)
{
    // A page whose scroll box is not found is skipped without error.
    for (int page = 0; page < kPageCount; ++page)
        if (vcl::TScrollBox* box = PageBox(form, page))
            box->ScrollTo(0, 0);
    return 0;
}

int CheckServicePassword(bool superUserMode, QString& rememberedPassword, const InLanguage& inLanguage)
{
    if (superUserMode || IsAccessCode(rememberedPassword))
        return 1;
    const auto words = [&inLanguage](const QString& english) { return inLanguage ? inLanguage(english) : english; };
    // The old text is cleared before asking, so a refused answer never leaves an earlier code in
    // place; whatever the box returns stays remembered, and a wrong answer means the next check
    // asks again.
    rememberedPassword.clear();
    rememberedPassword = vcl::InputBox(words(kPasswordCaption), QString(), kPasswordInitial);
    if (IsAccessCode(rememberedPassword))
        return 1;
    vcl::MessageBox(words(kMsgPasswordError));
    return 0;
}

int SaveCurrentPageDesign(vcl::TComponent& form, const QString& programFolder, bool modeChosen,
                          bool superUserMode, int currentPageIndex)
{
    if (!modeChosen || currentPageIndex == -1)
        return 0;
    // The scroll reset happens in every mode once a mode is chosen and a page is current, even
    // when nothing is saved afterwards.
    ResetPageScroll(form);
    if (!superUserMode || currentPageIndex < 0 || currentPageIndex >= kPageCount)
        return 0;
    SavePageDesign(form, SuperUserLayoutPath(programFolder, currentPageIndex), currentPageIndex);
    return 0;
}

int ShowPageDesign(vcl::TComponent& form, const QString& path, int selectedTab, const InLanguage& inLanguage)
{
    // Only a layout tab has a page box to take the panels.
    if (!PageBox(form, selectedTab))
        return 0;
    // Any nonzero load result shows one message and leaves the panels unplaced on the selected
    // page.
    if (LoadPageDesign(form, path) != 0) {
        vcl::MessageBox(SettingFileMessage(kMsgNoSettingFile2, path, inLanguage));
        return 0;
    }
    PlaceExpandedPanels(form, selectedTab);
    return 0;
}

} // namespace design
