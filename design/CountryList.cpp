/*
 * Reads a mode folder's country list into fixed slots and turns it into combo-box items.
 * LoadCountryList cuts the file into line pieces that keep their newline, and records in `codes`
 * the slot of each piece longer than one character. CountryBoxItems then stops at an END entry and
 * strips line ends for display. A failed read leaves a single NONE entry.
 */
#include "design/CountryList.h"

#include "design/ModeState.h"
#include "vcl/FileRead.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace design {

namespace {

QString DecodePiece(const QByteArray& bytes)
{
    // Each piece is decoded on its own; a piece that is not valid UTF-8 is taken byte for byte as
    // Latin-1, so no piece is dropped.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

} // namespace

int LoadCountryList(const QString& modeFolder, CountryList& list)
{
    list.names.fill(QString());
    list.codes.fill(0);
    list.codeCount = 0;

    QByteArray data;
    if (vcl::ReadRegularFile(QDir(modeFolder).filePath(kCountryListFileName), vcl::kMaxTextFileBytes, data)
        != vcl::FileReadFailure::None) {
        list.names[0] = QStringLiteral("NONE");
        return 0;
    }
    data.replace("\r\n", "\n");

    // Pieces as a 100-byte line buffer gives them: at most 99 bytes, up to and including "\n".
    qsizetype pos = 0;
    for (int i = 0; i < kCountryListSize && pos < data.size(); ++i) {
        qsizetype end = data.indexOf('\n', pos);
        end = (end < 0) ? data.size() : end + 1;
        // A 150-byte line plus its newline gives a 99-byte piece, then a 52-byte piece ending in
        // the newline, each in its own slot.
        if (end - pos > 99)
            end = pos + 99;
        const QString piece = DecodePiece(data.mid(pos, end - pos));
        pos = end;
        list.names[i] = piece;
        // A blank line leaves the one-character piece "\n", which keeps its slot but gets no code.
        if (piece.size() > 1)
            list.codes[list.codeCount++] = i;
    }
    return 0;
}

QStringList CountryBoxItems(const CountryList& list)
{
    QStringList items;
    for (const QString& entry : list.names) {
        if (entry == QLatin1StringView("END"))
            break;
        if (entry.size() > 1) {
            QString shown = entry;
            while (shown.endsWith(u'\n') || shown.endsWith(u'\r'))
                shown.chop(1);
            items << shown;
        }
    }
    return items;
}

} // namespace design
