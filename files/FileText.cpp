/*
 * Splits comma-separated rows into fields, reads a text file into rows, and writes bytes whole.
 * ReadRows cuts the file at each "\n", trims trailing CRs and decodes each line on its own.
 * SplitDelimited then parses such a row and stops at the first NUL. The two writers hand straight
 * to vcl::AppendFileWhole and vcl::WriteFileWhole.
 */
#include "files/FileText.h"

#include "vcl/FileRead.h"
#include "vcl/FileWrite.h"

namespace files {

namespace {

// NUL (0) is left out because SplitDelimited ends the row there instead.
bool IsSpaceOrControl(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

// Valid UTF-8 survives the round trip; anything else comes back with replacement characters.
bool ValidUtf8(const QByteArray& bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; }

} // namespace

QStringList SplitDelimited(const QString& row)
{
    QStringList fields;
    // Everything from the first NUL on is ignored.
    qsizetype end = row.indexOf(QChar(0));
    if (end < 0)
        end = row.size();
    qsizetype p = 0;
    while (p < end && IsSpaceOrControl(row[p]))
        ++p;
    while (p < end) {
        QString field;
        if (row[p] == u'"') {
            ++p;
            while (p < end) {
                if (row[p] == u'"') {
                    if (p + 1 < end && row[p + 1] == u'"') {
                        field += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += row[p++];
            }
        } else {
            const qsizetype start = p;
            // An empty unquoted field stops at once, so "a,,b" gives "a", "", "b".
            while (p < end && row[p].unicode() > 32 && row[p] != u',')
                ++p;
            field = row.mid(start, p - start);
        }
        fields.append(field);
        while (p < end && IsSpaceOrControl(row[p]))
            ++p;
        if (p < end && row[p] == u',') {
            // A trailing comma adds one empty field: "a,b," gives "a", "b", "". With a blank after
            // it ("a, ") no field is added.
            if (p + 1 == end)
                fields.append(QString());
            ++p;
            while (p < end && IsSpaceOrControl(row[p]))
                ++p;
        }
    }
    return fields;
}

bool ReadRows(const QString& path, std::vector<QString>& rows, QString* cause)
{
    rows.clear();
    QByteArray all;
    if (vcl::ReadRegularFile(path, vcl::kMaxTextFileBytes, all, cause) != vcl::FileReadFailure::None)
        return false;
    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype nl = all.indexOf('\n', pos);
        const bool hasEnd = nl >= 0;
        if (!hasEnd)
            nl = all.size();
        QByteArray line = all.mid(pos, nl - pos);
        pos = nl + 1;
        // Every trailing CR is removed, not just one, before the "\n" is put back.
        while (line.endsWith('\r'))
            line.chop(1);
        if (hasEnd)
            line += '\n';
        else if (line.isEmpty())
            break;   // a last "\r" alone is no row
        // Each line is decoded on its own, so one invalid line does not turn the whole file into
        // Latin-1.
        rows.push_back(ValidUtf8(line) ? QString::fromUtf8(line) : QString::fromLatin1(line));
    }
    return true;
}

bool AppendWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    return vcl::AppendFileWhole(path, bytes, error);
}

bool WriteNewFile(const QString& path, const QByteArray& bytes, QString* error)
{
    return vcl::WriteFileWhole(path, bytes, error, vcl::FileWriteMode::CreateNew);
}

} // namespace files
