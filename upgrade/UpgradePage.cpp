#include "upgrade/UpgradePage.h"

#include "vcl/Services.h"
#include "vcl/StdCtrls.h"

#include <QDir>

UpgradePage::UpgradePage(upgradeTool& tool, UpgradeView& view) : tool_(tool), view_(view)
{
    tool_.View = &view_;
}

bool UpgradePage::IsBinName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString ext = name.mid(dot);
    return ext == QLatin1String(".BIN") || ext == QLatin1String(".bin");
}

bool UpgradePage::AcceptsDroppedName(const QString& name)
{
    return name.size() >= 3 && name.right(3).compare(QLatin1String("hex"), Qt::CaseInsensitive) == 0;
}

void UpgradePage::Btn_LoadHEXClick()
{
    if (busy_)
        return;
    // File names are case-sensitive here: images named in upper case are offered too.
    vcl::TOpenDialog dialog(nullptr);
    dialog.SetFilter(QStringLiteral("*.hex;*.bin|*.hex;*.bin;*.HEX;*.BIN"));
    if (!dialog.Execute()) {
        view_.SetStartEnabled(false);
        return;
    }
    // With no link open nothing is rescanned or surveyed: the load is refused for that alone.
    if (RefusedWithoutLink())
        return;
    const QString path = dialog.FileName();
    view_.SetHexPath(path);
    busy_ = true;
    if (RescanIds)
        RescanIds();
    busy_ = false;
    LoadUpgradeFile();
}

bool UpgradePage::DropFiles(const QStringList& names)
{
    if (busy_ || names.isEmpty() || !AcceptsDroppedName(names.first()))
        return false;
    view_.SetHexPath(names.first());
    LoadUpgradeFile();
    return true;
}

int UpgradePage::LoadUpgradeFile()
{
    if (busy_)
        return 0;
    busy_ = true;
    Load();
    busy_ = false;
    return 0;
}

QString UpgradePage::LoadError(bool bin, const QString& path, const QString& why)
{
    return (bin ? QStringLiteral("Error - Load BIN File: ") : QStringLiteral("Error - Load Hex File: "))
           + QDir::toNativeSeparators(path) + QStringLiteral(": ") + why;
}

void UpgradePage::Refuse(bool bin, const QString& why)
{
    // What was loaded stays, and so does its name in the path edit.
    const QString path = view_.HexPath();
    view_.SetHexPath(shownPath_);
    vcl::MessageBox(LoadError(bin, path, why));
}

bool UpgradePage::RefusedWithoutLink()
{
    if (LinkOpen && LinkOpen())
        return false;
    vcl::MessageBox(QStringLiteral("Please Connect to Inverters first"));
    return true;
}

int UpgradePage::Load()
{
    if (RefusedWithoutLink()) {
        // The path edit names the image the page shows, not the file refused.
        view_.SetHexPath(shownPath_);
        return 0;
    }
    const bool bin = IsBinName(view_.HexPath());
    const int link = LinkType ? LinkType() : 0;
    // The file is read and its load tried before anything is cleared: a file that cannot be read
    // (a pipe or a device, a missing file), records that disagree about an address, a HEX file
    // that may be cut short and that the user does not want, a broken record, a missing or bad
    // meta block or an image that cannot be laid out leave the image, the inverter grid with its
    // ticks and the start button as they were.
    QByteArray bytes;
    if (bin || link != LinkRadio) {
        QString why;
        if (!tool_.ReadImageFile(!bin, bytes, &why)) {
            Refuse(bin, why);
            return 0;
        }
        if (!bin && !tool_.AcceptHexText(bytes, &why)) {
            // Declined by the user (nothing to say), or refused with the file's name.
            if (why.isEmpty())
                view_.SetHexPath(shownPath_);
            else
                Refuse(bin, why);
            return 0;
        }
        const bool surveyFirst = !bin && link == LinkRs485 && BeforeHexLoad;
        if (!tool_.TryImage(bin, bytes, surveyFirst, &why)) {
            Refuse(bin, why);
            return 0;
        }
    }
    shownPath_ = view_.HexPath();

    // The grid is about to be emptied: nothing may be started until this load succeeds.
    view_.SetStartEnabled(false);
    imageIsBin_ = false;
    tool_.ClearHexInfo();
    // What the last run showed of its progress is not this image's.
    view_.SetProgress(0);
    view_.SetStatusPanel(8, QString());
    view_.SetStatusPanel(9, QString());
    vcl::ProcessMessages();

    QString why;
    if (bin) {
        if (tool_.LoadBinBytes(bytes, &why) != 0) {
            view_.SetStartEnabled(false);
            vcl::MessageBox(LoadError(true, shownPath_, why));
            return 0;
        }
        imageIsBin_ = true;
        view_.SetStartEnabled(true);
        return 0;
    }

    if (link == LinkRadio) {
        // The radio link programs nothing from the image; the start only reads the delay.
        imageIsBin_ = false;
        view_.SetStartEnabled(true);
        return 0;
    }
    // A survey cut short (Close, a lost link) leaves the start disabled: what it did not read
    // cannot be programmed.
    bool surveyed = true;
    if (link == LinkRs485 && BeforeHexLoad)
        surveyed = BeforeHexLoad();
    // Only an image whose block size the boot-loader versions just read decide still fails here.
    if (tool_.LoadHexText(bytes, &why) != 0) {
        view_.SetStartEnabled(false);
        vcl::MessageBox(LoadError(false, shownPath_, why));
        return 0;
    }
    vcl::ProcessMessages();
    if (link == LinkRs485 && AfterHexLoad)
        surveyed = AfterHexLoad(surveyed) && surveyed;
    imageIsBin_ = false;
    view_.SetStartEnabled(surveyed);
    return 0;
}
