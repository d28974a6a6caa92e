/*
 * Loads firmware images into the program's single engine and shows in its view what each load
 * found. ReadImageFile reads the named file under a size limit. AcceptHexText refuses HEX records
 * that disagree about an address and asks the user about a missing end record. TryImage runs a
 * load against a copy of FileInfo and a grid that keeps no cells. LoadHexText or LoadBinBytes then
 * load for real into FileInfo and the view's grid, and LoadHexFile and LoadBinFile chain these
 * steps.
 */
#include "upgrade/Upgrade.h"

#include "vcl/FileRead.h"
#include "vcl/Services.h"

namespace {

// A HEX text of an image at the size limit is about three times the image.
constexpr qint64 MaxHexFileBytes = 4 * MaxImageBytes;

// The grid of an image that is only tried: the layout runs whole, and no cell is kept.
class DiscardingGrid : public CellGrid {
public:
    QString Cell(int, int) const override { return QString(); }
    void SetCell(int, int, const QString&) override {}
    int RowCount() const override { return rows_; }
    int ColCount() const override { return cols_; }
    // Only the row and column counts are kept, so RowCount and ColCount return whatever the layout
    // last set.
    void SetRowCount(int rows) override { rows_ = rows; }
    void SetColCount(int cols) override { cols_ = cols; }
    void SetColWidth(int, int) override {}
    void ClearCells() override {}

private:
    int rows_ = 0;
    int cols_ = 0;
};

} // namespace

const QStringList& MetaControlNames()
{
    static const QStringList names = {
        QStringLiteral("L_METAVERSION"), QStringLiteral("L_PRODUCTID"), QStringLiteral("L_PROCESSOR"),
        QStringLiteral("L_HVERSION"),    QStringLiteral("L_SVERSION"),  QStringLiteral("L_STARTADDR"),
        QStringLiteral("L_STOPADDR"),    QStringLiteral("L_ERASESIZE"), QStringLiteral("L_PROGRAMSIZE"),
        QStringLiteral("Combo_Delay"),   QStringLiteral("L_FILLVALUE"), QStringLiteral("L_CHECKSUM"),
        QStringLiteral("L_BAUDRATE"),
    };
    return names;
}

upgradeTool& UpgradeEngine()
{
    // A function-local static is built on the first call and then shared by every caller; C++
    // makes that first construction thread-safe.
    static upgradeTool engine;
    return engine;
}

int upgradeTool::ClearHexInfo()
{
    if (!View)
        return 0;
    for (const QString& name : MetaControlNames())
        View->SetMetaText(name, QString());
    ClearHexGrid(View->HexGrid());
    return 0;
}

bool upgradeTool::OldBootLoaderPresent() const
{
    // Only slots 1 to 253 are checked. A slot counts as present when it holds its own index, as in
    // InvAddress[7] == 7.
    for (int i = 1; i <= 253; ++i)
        if (InvAddress[static_cast<std::size_t>(i)] == i && InvBootVersion[static_cast<std::size_t>(i)] == 2)
            return true;
    return false;
}

void upgradeTool::Show(const ImageLoad& load, bool withMessageBox)
{
    if (load.MetaFound) {
        for (const MetaLabelText& l : load.Meta.Labels)
            View->SetMetaText(l.Control, l.Text);
        for (const QString& line : load.Meta.Lines)
            View->EventLog(line);
    }
    if (withMessageBox && !load.MessageText.isEmpty())
        vcl::MessageBox(load.MessageText);
    for (const QString& line : load.UpgradeLines)
        View->UpgradeLog(line);
}

bool upgradeTool::ReadImageFile(bool hex, QByteArray& bytes, QString* why)
{
    // The HEX limit is four times the binary limit because HEX text is larger than the image it
    // encodes.
    const qint64 limit = hex ? MaxHexFileBytes : MaxImageBytes;
    const QString kind = hex ? QStringLiteral("Hex") : QStringLiteral("Bin");
    QString cause;
    using vcl::FileReadFailure;
    const FileReadFailure failure =
        View ? vcl::ReadRegularFile(View->HexPath(), limit, bytes, &cause) : FileReadFailure::Unreadable;
    if (failure == FileReadFailure::None)
        return true;
    if (cause.isEmpty())
        cause = QStringLiteral("cannot be read");
    // An Unreadable file is not logged, because there is no file to name, but its cause still goes
    // into why.
    if (failure != FileReadFailure::Unreadable)
        View->UpgradeLog(kind + QStringLiteral(" File Error: ") + cause);
    if (why)
        *why = cause;
    return false;
}

bool upgradeTool::AcceptHexText(const QByteArray& text, QString* why)
{
    const HexReadResult read = ReadHexRecords(text);
    // Broken or empty text passes here so that its real load can report the problem.
    if (!read.Ok || read.Records.empty())
        return true;
    // Records that disagree about an address are refused before the question: the image is in
    // doubt whatever the answer.
    const LayoutResult agree = RecordsDisagree(read.Records);
    if (!agree.Ok) {
        if (View)
            View->UpgradeLog(agree.ErrorLine);
        if (why)
            *why = agree.MessageText;
        else
            vcl::MessageBox(agree.MessageText);
        return false;
    }
    if (read.EndRecord)
        return true;
    // Only a Yes loads the text. A No leaves why empty, which lets the caller tell a decline apart
    // from a refusal.
    return vcl::MessageBox(QStringLiteral("The file has no end record: it may be cut short. Load it anyway?"),
                           QString(), vcl::MB_YESNO | vcl::MB_ICONWARNING)
           == vcl::IDYES;
}

bool upgradeTool::TryImage(bool bin, const QByteArray& bytes, bool bootVersionsToBeRead, QString* why)
{
    DiscardingGrid grid;
    // The load works on a copy, so FileInfo and the shown grid stay as they were.
    HexInfo info = FileInfo;
    const bool oldBootLoader = OldBootLoaderPresent();
    ImageLoad load = bin ? LoadBinImage(bytes, info, grid) : LoadHexImage(bytes, info, oldBootLoader, grid);
    // When the boot-loader versions will be read again, a HEX image that fails under the current
    // version-2 finding is tried once more with the opposite finding. The image is refused only if
    // both tries fail.
    if (load.Result != 0 && !bin && bootVersionsToBeRead) {
        info = FileInfo;
        if (LoadHexImage(bytes, info, !oldBootLoader, grid).Result == 0)
            return true;
    }
    if (load.Result == 0)
        return true;
    // Clearing MetaFound makes Show skip the meta labels, so the labels of the image already shown
    // stay.
    load.MetaFound = false;
    if (View)
        Show(load, why == nullptr);
    if (why)
        *why = load.Why;
    return false;
}

int upgradeTool::LoadHexText(const QByteArray& text, QString* why)
{
    if (!View)
        return 1;
    // FileInfo is about to hold the loaded image's values instead of the raw run's parameters.
    rawImageParameters_ = false;
    const ImageLoad load = LoadHexImage(text, FileInfo, OldBootLoaderPresent(), View->HexGrid());
    Show(load, why == nullptr);
    if (why)
        *why = load.Why;
    return load.Result;
}

int upgradeTool::LoadBinBytes(const QByteArray& bytes, QString* why)
{
    if (!View)
        return 1;
    rawImageParameters_ = false;
    const ImageLoad load = LoadBinImage(bytes, FileInfo, View->HexGrid());
    Show(load, why == nullptr);
    if (why)
        *why = load.Why;
    return load.Result;
}

int upgradeTool::LoadHexFile()
{
    QByteArray text;
    if (!View || !ReadImageFile(true, text))
        return 1;
    // A declined or refused text returns 1 before anything is loaded.
    if (!AcceptHexText(text))
        return 1;
    return LoadHexText(text);
}

int upgradeTool::LoadBinFile()
{
    QByteArray bytes;
    if (!View || !ReadImageFile(false, bytes))
        return 1;
    return LoadBinBytes(bytes);
}
