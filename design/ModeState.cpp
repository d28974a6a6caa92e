/*
 * Builds the paths of mode folders and layout files, maps access codes to layout numbers and tab
 * captions, and composes the message for a settings file that cannot be used. Only
 * OfferedModeNames and SettingFileMessage look at the file system; the rest compute from their
 * arguments alone.
 */
#include "design/ModeState.h"

#include "common/Myfunc.h"

#include <QDir>
#include <QFileInfo>

namespace design {

QString ModeFolderPath(const QString& programFolder, const QString& modeName)
{
    return QDir(programFolder).filePath(modeName);
}

QString ModeSettingsPath(const QString& modeFolder)
{
    return QDir(modeFolder).filePath(kModeSettingsFileName);
}

QString LayoutPath(const QString& modeFolder, int layoutNumber)
{
    return QDir(modeFolder).filePath(QStringLiteral("MonitorSet%1.RQX").arg(layoutNumber));
}

QString FactoryLayoutPath(const QString& programFolder, int page)
{
    return LayoutPath(QDir(programFolder).filePath(QStringLiteral("SuperUser/Init")), page);
}

QString SuperUserLayoutPath(const QString& programFolder, int page)
{
    return LayoutPath(QDir(programFolder).filePath(kSuperUserModeName), page);
}

QString PreviousSetPath(const QString& programFolder)
{
    return QDir(QDir(programFolder).filePath(kProfileFolderName)).filePath(kPreviousSetFileName);
}

int AccessCodeIndex(const QString& text)
{
    for (int i = 0; i < static_cast<int>(kAccessCodes.size()); ++i)
        if (text == kAccessCodes[i])
            return i;
    return -1;
}

int LayoutNumberForTab(int tabIndex, bool superUserMode, const QString& rememberedPassword)
{
    if (tabIndex < 0 || tabIndex >= LayoutTabCount(superUserMode))
        return -1;
    // In the super-user mode each tab shows the layout of the same number, and in an ordinary mode
    // tab 0 needs no code. Example: second code (index 1) on tab 2 gives 2 x 1 + 2 = 4.
    if (superUserMode || tabIndex == 0)
        return tabIndex;
    const int code = AccessCodeIndex(rememberedPassword);
    if (code < 0)
        return -1;
    return 2 * code + tabIndex; // code 0: 1/2, code 1: 3/4, code 2: 5/6
}

QString TabCaption(int page, bool superUserMode)
{
    static const char* const kWords[] = {"Main", "Config", "Ctrl"};
    if (page == 0)
        return QStringLiteral("Main");
    if (page < 0 || page > 6)
        return QString();
    // Odd pages take Config and even pages Ctrl: page 3 gives (3 - 1) % 2 + 1 = 1, Config, and
    // code index (3 - 1) / 2 = 1, so "Config2059" in the super-user mode.
    const QString word = QLatin1StringView(kWords[(page - 1) % 2 + 1]);
    if (superUserMode)
        return word + kAccessCodes[(page - 1) / 2];
    if (page <= 2)
        return word;
    // Design captions of the tabs an ordinary mode hides.
    return word + kAccessCodes[(page - 1) / 2];
}

bool FactoryReloadAllowed(int selectedTabIndex, int visibleLayoutTabs, int currentPageIndex)
{
    // A current page index of -1, or one beyond the visible tabs, blocks the reload even when the
    // two indexes match.
    return currentPageIndex >= 0 && currentPageIndex < visibleLayoutTabs
        && selectedTabIndex == currentPageIndex;
}

QStringList OfferedModeNames(const QString& programFolder)
{
    // ListModeFoldersIn fills at most these 20 slots; slots left as empty strings fail the length
    // test and are dropped.
    QString names[20];
    ListModeFoldersIn(programFolder, names);
    QStringList offered;
    for (const QString& name : names)
        if (IsOfferedModeName(name))
            offered << name;
    return offered;
}

QString SettingFileMessage(const QString& message, const QString& path, const InLanguage& inLanguage)
{
    const auto words = [&inLanguage](const QString& english) { return inLanguage ? inLanguage(english) : english; };
    const QFileInfo info(path);
    // A missing path and a regular file both get the bare message; only something else at the path
    // adds the native path and the reason. The format string is translated before the message and
    // path are filled in.
    if (!info.exists() || info.isFile())
        return words(message);
    return words(QStringLiteral("%1: %2: not a regular file")).arg(words(message), QDir::toNativeSeparators(path));
}

} // namespace design
