/*
 * Turns a HEX file's text or a BIN file's bytes into a laid-out grid and the image values in
 * HexInfo, and collects what the load shows in an ImageLoad. Both loaders first zero the lengths
 * and CRCs. They then find and check the meta block through TakeMeta, which writes info only after
 * the values pass. The HEX path then lays the records out on the grid. The BIN path writes its
 * rows before the meta search and afterwards only computes the lengths and CRCs.
 */
#include "upgrade/ImageLoad.h"

namespace {

void ForgetLengths(HexInfo& info)
{
    // Lengths and CRCs always describe the image on the grid: none until a load succeeds.
    info.Length10 = 0;
    info.Crc10 = 0;
    info.Length20 = 0;
    info.Crc20 = 0;
}

// Finds, decodes and checks the meta block; true when it is usable and taken into info.
bool TakeMeta(const HexRecordList& records, int index, bool swapped, HexInfo& info, ImageLoad& load)
{
    // A negative index (no block found) and a block that fails to decode end the same way: the "No
    // Meta Block" message box and the same text as the refusal.
    if (index < 0 || DecodeMetaWindow(records, index, swapped, load.Meta) != 0) {
        load.MessageText = QStringLiteral("No Meta Block");
        load.Why = load.MessageText;
        return false;
    }
    // Set before the values are judged, so the labels and report still show a block whose values
    // are refused.
    load.MetaFound = true;
    const QString error = MetaValueError(load.Meta.Info);
    if (!error.isEmpty()) {
        load.UpgradeLines << error;
        load.Why = error;
        return false;
    }
    // Reached only when MetaValueError returned an empty text, so a refused block leaves info as
    // it was.
    ApplyMetaValues(info, load.Meta.Info);
    return true;
}

} // namespace

ImageLoad LoadHexImage(const QByteArray& text, HexInfo& info, bool oldBootLoader, CellGrid& grid)
{
    ImageLoad load;
    // Zeroed before any step can fail, so every early return leaves lengths and CRCs at 0.
    ForgetLengths(info);
    HexReadResult read = ReadHexRecords(text);
    if (!read.Ok) {
        load.UpgradeLines << read.ErrorLine;
        load.Why = read.ErrorLine + QStringLiteral(" (line ") + QString::number(read.ErrorLineNumber)
                   + QLatin1Char(')');
        return load;
    }
    if (!TakeMeta(read.Records, FindMetaBlock(read.Records), false, info, load))
        return load;
    LayoutResult layout = LayoutHexImage(read.Records, info, oldBootLoader, grid);
    if (!layout.Ok) {
        load.UpgradeLines << layout.ErrorLine;
        load.MessageText = layout.MessageText;
        load.Why = layout.ErrorLine;
        // A refused layout empties the grid, so no partly laid-out image is left on it to be
        // programmed.
        ClearHexGrid(grid);
        return load;
    }
    // Loaded as the user confirmed: the log keeps that the file may have been cut short.
    if (!read.EndRecord)
        load.UpgradeLines << QStringLiteral("Hex File Warning: no end record, the image may be cut short");
    load.UpgradeLines << layout.LogLines;
    load.Result = 0;
    return load;
}

ImageLoad LoadBinImage(const QByteArray& bytes, HexInfo& info, CellGrid& grid)
{
    ImageLoad load;
    ForgetLengths(info);
    if (bytes.size() > MaxImageBytes) {
        load.UpgradeLines << QStringLiteral("Bin File Error: larger than ") + QString::number(MaxImageBytes)
                                 + QStringLiteral(" bytes");
        load.Why = load.UpgradeLines.last();
        return load;
    }
    // Written before the meta block is searched, which is why a failed BIN load still leaves its
    // rows on the grid.
    WriteBinRows(bytes, grid);
    const HexRecordList rows = BinRecords(bytes);
    // BIN rows are searched and decoded with swapped set to true.
    if (!TakeMeta(rows, FindMetaBlockSwapped(rows), true, info, load))
        return load;
    // Only the layout's log lines are taken; the load then counts as done.
    LayoutResult layout = BinLengthAndCrc(rows, info);
    load.UpgradeLines << layout.LogLines;
    load.Result = 0;
    return load;
}
