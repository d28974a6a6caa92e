/*
 * Holds an ordered list of strings and converts it to and from line text, delimited text and
 * files. Every mutator reports through Changed(), except Add, which reports Appended with the new
 * index. SplitLines is shared by SetText and LoadFromFile, so both accept CR, LF and CRLF breaks.
 * Text and SaveToFile end every item with CRLF. Delimited parsing and output both follow strict_,
 * delimiter_ and quoteChar_.
 */
#include "vcl/StringList.h"

#include "vcl/FileRead.h"
#include "vcl/FileWrite.h"

#include <QFile>
#include <QStringDecoder>

#include <stdexcept>

namespace vcl {

namespace {
// Throws std::out_of_range for any index outside [0, count); with count 0 every index throws.
void CheckIndex(int i, int count)
{
    if (i < 0 || i >= count)
        throw std::out_of_range(QString("List index out of bounds (%1)").arg(i).toStdString());
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    QString line;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == '\r' || c == '\n') {
            lines << line;
            line.clear();
            // CRLF counts as one break: "a\r\nb" gives "a","b", while "a\n\nb" gives "a","","b".
            if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // A trailing break adds no empty item, so "a\n" yields one line and empty text yields an empty
    // list.
    if (!line.isEmpty())
        lines << line;
    return lines;
}
} // namespace

QString TStringList::Strings(int i) const
{
    CheckIndex(i, Count());
    return items_.at(i);
}

void TStringList::SetStrings(int i, const QString& text)
{
    CheckIndex(i, Count());
    items_[i] = text;
    Changed();
}

int TStringList::Add(const QString& text)
{
    items_ << text;
    Appended(Count() - 1);
    return Count() - 1;
}

void TStringList::Insert(int i, const QString& text)
{
    // i == Count() passes and appends at the end; CheckIndex is reached only for values that will
    // throw.
    if (i < 0 || i > Count())
        CheckIndex(i, Count());
    items_.insert(i, text);
    Changed();
}

void TStringList::Delete(int i)
{
    CheckIndex(i, Count());
    items_.removeAt(i);
    Changed();
}

void TStringList::Clear()
{
    items_.clear();
    Changed();
}

int TStringList::IndexOf(const QString& text) const
{
    // Matching ignores case and returns the first hit, or -1 when none matches.
    for (int i = 0; i < Count(); ++i)
        if (items_.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TStringList::Assign(const TStringList& other)
{
    // Self-assignment returns early, so no Changed is raised.
    if (&other == this)
        return;
    items_ = other.items_;
    Changed();
}

void TStringList::AddStrings(const TStringList& other)
{
    items_ << other.items_;
    Changed();
}

QString TStringList::Text() const
{
    QString text;
    for (const QString& s : items_)
        text += s + "\r\n";
    return text;
}

void TStringList::SetText(const QString& text)
{
    items_ = SplitLines(text);
    Changed();
}

void TStringList::SetDelimitedText(const QString& whole)
{
    const qsizetype nul = whole.indexOf(QChar(0));
    // Everything after the first NUL character is ignored.
    const QString text = nul < 0 ? whole : whole.left(nul);
    const qsizetype n = text.size();
    // In non-strict mode, characters 1 to 32 around fields are skipped; strict mode skips none.
    auto blank = [&](qsizetype i) { return !strict_ && i < n && text.at(i).unicode() >= 1 && text.at(i).unicode() <= 32; };
    QStringList items;
    qsizetype i = 0;
    while (blank(i))
        ++i;
    while (i < n) {
        QString field;
        if (text.at(i) == quoteChar_) {
            ++i;
            // A doubled quote char becomes one, and a single one ends the field; an unterminated
            // quote takes the rest of the text.
            while (i < n) {
                if (text.at(i) == quoteChar_) {
                    if (i + 1 < n && text.at(i + 1) == quoteChar_) {
                        field += quoteChar_;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
        } else {
            // An unquoted field ends at the delimiter or, in non-strict mode, at any character up
            // to 32.
            while (i < n && text.at(i) != delimiter_ && (strict_ || text.at(i).unicode() > 32))
                field += text.at(i++);
        }
        items << field;
        while (blank(i))
            ++i;
        if (i < n && text.at(i) == delimiter_) {
            // A delimiter at the very end adds an empty last item, so "a," gives "a","".
            if (i + 1 == n)
                items << QString();
            ++i;
            while (blank(i))
                ++i;
        }
    }
    items_ = items;
    Changed();
}

QString TStringList::DelimitedText() const
{
    QStringList out;
    for (const QString& item : items_) {
        // With ',' and '"', the item a"b is written as "a""b".
        bool quote = item.contains(delimiter_) || item.contains(quoteChar_);
        if (!strict_)
            for (const QChar c : item)
                quote = quote || c.unicode() <= 32;
        if (quote) {
            QString q = item;
            q.replace(quoteChar_, QString(2, quoteChar_));
            out << quoteChar_ + q + quoteChar_;
        } else {
            out << item;
        }
    }
    return out.join(delimiter_);
}

bool TStringList::LoadFromFile(const QString& path)
{
    QByteArray bytes;
    // Any read failure returns false and leaves the items unchanged.
    if (ReadRegularFile(path, kMaxTextFileBytes, bytes) != FileReadFailure::None)
        return false;
    QString text;
    // FF FE selects UTF-16LE, FE FF selects UTF-16BE, and a leading EF BB BF is stripped before
    // UTF-8 decoding.
    if (bytes.startsWith("\xFF\xFE")) {
        text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    } else {
        const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
        // Line by line: one line that is not UTF-8 must not spoil the others.
        QStringList lines;
        for (const QByteArray& raw : body.split('\n')) {
            // A fresh decoder per line keeps one line's error state from carrying into the next;
            // any '\r' left on a line is handled later by SplitLines.
            QStringDecoder utf8(QStringDecoder::Utf8);
            QString line = utf8.decode(raw);
            if (utf8.hasError())
                line = QString::fromLatin1(raw);
            lines << line;
        }
        text = lines.join('\n');
    }
    items_ = SplitLines(text);
    Changed();
    return true;
}

bool TStringList::SaveToFile(const QString& path) const
{
    // Writes UTF-8 without a byte order mark, with CRLF after each item.
    return WriteFileWhole(path, Text().toUtf8());
}

} // namespace vcl
