/*
 * Parses and edits INI text line by line, keeping the bytes of every untouched line, and provides
 * the strict number conversions the readers use. Reload splits the file into Line records, each
 * holding the raw bytes, the line ending, the decoded text and a classification. The readers
 * search those records by index through FindSection, SectionEnd and FindKey. Each writer first
 * checks its input and calls Prepare, which rereads the file when no group is open. It then edits
 * either a copy of the lines or the lines in memory, and passes the result to Store. Store either
 * keeps the lines while a BeginUpdate group is open, or joins the bytes and hands them to
 * WriteFileWhole, adopting them only once the file took them.
 */
#include "vcl/IniFile.h"

#include "vcl/FileRead.h"
#include "vcl/FileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <unistd.h>
#include <cstdint>
#include <string>

namespace vcl {

namespace {

// Only space and tab count as blanks in number parsing, whereas line parsing trims with
// QString::trimmed, which removes other whitespace too.
bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Returns the value of one hex digit in either letter case, or -1 for any other character, and -1
// ends the parse as a failure.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

} // namespace

namespace {

// The notations of the whole-number conversion read into a sign and a magnitude. A magnitude
// beyond what any caller can hold is kept at kBeyond, so it is still told from a text that is
// no number at all.
constexpr std::uint64_t kBeyond = std::uint64_t{1} << 62;

// `digits` counts the digits after any leading zeros.
bool ReadWhole(const QString& text, bool& negative, bool& hex, int& digits, std::uint64_t& magnitude)
{
    // Reads blanks, a sign, an optional hex prefix and then digits, in that order; anything after
    // the digits, trailing blanks included, makes the text fail.
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && IsBlank(text[i])) ++i;
    negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // A text of only blanks, or a bare sign, is no number.
    if (i >= n) return false;

    hex = false;
    // Both one-character prefixes and "0x" mark hex; a lone "0" stays decimal because the "0x"
    // test needs a following character.
    if (text[i] == u'$' || text[i] == u'x' || text[i] == u'X') {
        hex = true;
        ++i;
    } else if (text[i] == u'0' && i + 1 < n && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // A prefix with no digits after it, such as "0x" or "$", fails.
    if (i >= n) return false;

    const std::uint64_t base = hex ? 16 : 10;
    std::uint64_t v = 0;
    digits = 0;
    for (; i < n; ++i) {
        const int d = hex ? HexDigit(text[i]) : (IsDigit(text[i]) ? text[i].unicode() - u'0' : -1);
        if (d < 0) return false;
        if (v == 0 && d == 0) continue;          // leading zeros do not count
        // For example, "0x00FF" skips the two zeros and counts 2 digits with magnitude 255, while
        // "0" gives 0 digits and magnitude 0.
        ++digits;
        // Once past kBeyond / 16 the next digit may carry beyond 64 bits: the value stays there.
        v = v >= (kBeyond >> 4) ? kBeyond : std::min(v * base + static_cast<std::uint64_t>(d), kBeyond);
    }
    magnitude = v;
    return true;
}

} // namespace

bool TryStrToInt(const QString& text, int& value)
{
    bool negative = false, hex = false;
    int digits = 0;
    std::uint64_t v = 0;
    if (!ReadWhole(text, negative, hex, digits, v)) return false;
    if (hex) {
        // Leading zeros are not counted, so "0x000000001" passes and "0x100000000", with nine
        // digits, fails.
        if (digits > 8) return false;
        // Eight digits wrap into the negative range, as the class library does.
        const auto word = static_cast<std::uint32_t>(v);
        // For example, "$FFFFFFFF" is the word 4294967295 and becomes -1; "-$1" gives 0u - 1, the
        // same word, and so is also -1.
        value = static_cast<int>(negative ? 0u - word : word);
        return true;
    }
    // The negative limit is one larger, so "-2147483648" is accepted while "2147483648" fails.
    if (v > (negative ? 2147483648ULL : 2147483647ULL)) return false;
    // The negation is done in 64 bits, so a magnitude of 2147483648 cannot overflow before the
    // narrowing cast.
    value = static_cast<int>(negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v));
    return true;
}

bool TryStrToWhole(const QString& text, std::int64_t& value)
{
    bool negative = false, hex = false;
    int digits = 0;
    std::uint64_t v = 0;
    if (!ReadWhole(text, negative, hex, digits, v)) return false;
    // The magnitude is at most kBeyond, so it fits in int64 and is negated as it stands, with no
    // wrap.
    value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return true;
}

bool TryStrToFloat(const QString& text, long double& value)
{
    // Trims blanks at both ends, whereas the whole-number readers refuse trailing blanks.
    qsizetype b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;

    // Rebuilds the text as plain ASCII in the form std::from_chars takes: a "+" sign is dropped
    // because from_chars does not accept one, and "," becomes ".".
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(e - b) + 2);
    qsizetype i = b;
    if (i < e && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') ascii += '-';
        ++i;
    }
    // Counts the digits on both sides of the separator, so "5." and ".5" can pass this check while
    // "." alone or "-" cannot.
    int mantissaDigits = 0;
    for (; i < e && IsDigit(text[i]); ++i, ++mantissaDigits) ascii += static_cast<char>(text[i].unicode());
    if (i < e && (text[i] == u'.' || text[i] == u',')) {
        ascii += '.';
        for (++i; i < e && IsDigit(text[i]); ++i, ++mantissaDigits)
            ascii += static_cast<char>(text[i].unicode());
    }
    if (mantissaDigits == 0) return false;
    // An exponent marker needs at least one digit after its optional sign, so "1e" and "1e+" fail.
    if (i < e && (text[i] == u'e' || text[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < e && (text[i] == u'+' || text[i] == u'-')) ascii += static_cast<char>(text[i++].unicode());
        int expDigits = 0;
        for (; i < e && IsDigit(text[i]); ++i, ++expDigits) ascii += static_cast<char>(text[i].unicode());
        if (expDigits == 0) return false;
    }
    // Any character left over, such as a second separator or the word "inf", fails the text.
    if (i != e) return false;

    long double v = 0;
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // A value out of range fails through ec, and the whole rebuilt text must be consumed; value is
    // set only when both hold.
    if (ec != std::errc() || ptr != last) return false;
    value = v;
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    QString name;   // section or key name, trimmed
    QString value;  // key value, trimmed
};

// Trims the line first: blank and comment lines are Other, "[" starts a header, and otherwise the
// first "=" splits the name from the value.
Parsed ParseLine(const QString& text)
{
    Parsed p;
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#')) return p;
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        p.kind = Kind::Section;
        // The name ends at the first "]", or at the end of the line when there is none; for
        // example "[ Main ] x" names the section "Main".
        p.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
        return p;
    }
    const qsizetype eq = t.indexOf(u'=');
    // A line with no "=", or one that starts with "=", stays Other.
    if (eq <= 0) return p;
    p.name = t.left(eq).trimmed();
    if (p.name.isEmpty()) return p;
    p.kind = Kind::Key;
    p.value = t.mid(eq + 1).trimmed();
    return p;
}

// Compares without regard to case and trims only b; ReadSection passes names that ParseLine
// already trimmed.
bool SameName(const QString& a, const QString& b)
{
    return QString::compare(a, b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Any invalid sequence makes the whole line fall back to Latin-1, which maps each byte to one
// character, so decoding never fails.
QString Decode(const QByteArray& raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(raw);
    if (utf8.hasError()) return QString::fromLatin1(raw);
    return s;
}

// A CR or LF would split the line on the next read, so WriteString refuses any text that holds
// one.
bool HasLineBreak(const QString& s)
{
    return s.contains(u'\n') || s.contains(u'\r');
}

} // namespace

TIniFile::TIniFile(const QString& path) : path_(path)
{
    Reload();
}

void TIniFile::Reload()
{
    // Earlier text is dropped first, so a failed read leaves no lines and found_ false.
    lines_.clear();
    found_ = false;
    QByteArray data;
    if (ReadRegularFile(path_, kMaxTextFileBytes, data) != FileReadFailure::None) return;
    found_ = true;
    qsizetype start = 0;
    // Splits at each LF; a file that ends in LF gives no empty last line, so only the final line
    // can have an empty ending.
    while (start < data.size()) {
        qsizetype nl = data.indexOf('\n', start);
        Line line;
        if (nl < 0) {
            line.raw = data.mid(start);
            start = data.size();
        } else {
            line.raw = data.mid(start, nl - start);
            line.ending = "\n";
            // A CR just before the LF goes into the ending, so CR LF files keep their endings byte
            // for byte.
            if (line.raw.endsWith('\r')) {
                line.raw.chop(1);
                line.ending = "\r\n";
            }
            start = nl + 1;
        }
        QByteArray body = line.raw;
        // The UTF-8 byte order mark is removed only from the first line's decoded text; raw keeps
        // it, so a rewrite writes it back.
        if (lines_.empty() && body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
        line.text = Decode(body);
        Classify(line);
        lines_.push_back(std::move(line));
    }
}

// Returns the first header with this name; a later header with the same name is never found, so
// reads and writes use only the first one.
int TIniFile::FindSection(const QString& section) const
{
    const QString wanted = section.trimmed();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (l.kind == 1 && QString::compare(l.name, wanted, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    }
    return -1;
}

// Returns the index of the next header, or the line count when the section is the last one.
int TIniFile::SectionEnd(int header) const
{
    std::size_t i = static_cast<std::size_t>(header) + 1;
    for (; i < lines_.size(); ++i)
        if (lines_[i].kind == 1) break;
    return static_cast<int>(i);
}

// Searches only between the header and SectionEnd and returns the first match; a header of -1 from
// FindSection yields -1.
int TIniFile::FindKey(int header, const QString& key) const
{
    if (header < 0) return -1;
    const QString wanted = key.trimmed();
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const Line& l = lines_[static_cast<std::size_t>(i)];
        if (l.kind == 2 && QString::compare(l.name, wanted, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const int line = FindKey(FindSection(section), key);
    // A key that stands as "x=" returns the empty string, not def.
    if (line < 0) return def;
    return lines_[static_cast<std::size_t>(line)].value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    int v = 0;
    // The empty text passed for a missing key fails TryStrToInt, so a missing value and an
    // unparsable one both give def.
    return TryStrToInt(ReadString(section, key, QString()), v) ? v : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    // Any nonzero integer reads as true; a text such as "true" is no integer and gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const
{
    long double v = 0;
    return TryStrToFloat(ReadString(section, key, QString()), v) ? static_cast<double>(v) : def;
}

bool TIniFile::SectionExists(const QString& section) const
{
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return FindKey(FindSection(section), key) >= 0;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    const int header = FindSection(section);
    if (header < 0) return keys;
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const Line& l = lines_[static_cast<std::size_t>(i)];
        if (l.kind != 2) continue;
        bool seen = false;
        // Duplicates are found without regard to case, so the keys "Width", "width" and "Height"
        // give "Width" and "Height".
        for (const QString& k : keys) seen = seen || SameName(k, l.name);
        if (!seen) keys << l.name;
    }
    return keys;
}

QHash<QString, QString> TIniFile::ReadSectionValues(const QString& section) const
{
    QHash<QString, QString> values;
    const int header = FindSection(section);
    if (header < 0) return values;
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const Line& l = lines_[static_cast<std::size_t>(i)];
        if (l.kind != 2) continue;
        const QString key = l.name.toCaseFolded();
        if (!values.contains(key)) values.insert(key, l.value); // the first line of a key counts
    }
    return values;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const Line& l : lines_) {
        // Every header is listed, so a section that appears twice is listed twice.
        if (l.kind == 1) names << l.name;
    }
    return names;
}

TIniFile::Line TIniFile::MakeLine(const QString& text, const QByteArray& ending)
{
    Line l;
    // The bytes are the UTF-8 of the new text, so a changed or added line is written as UTF-8 even
    // in a file that was read as Latin-1.
    l.raw = text.toUtf8();
    l.ending = ending;
    l.text = text;
    Classify(l);
    return l;
}

void TIniFile::Classify(Line& line)
{
    const Parsed p = ParseLine(line.text);
    line.kind = p.kind == Kind::Section ? 1 : p.kind == Kind::Key ? 2 : 0;
    line.name = p.name;
    line.value = p.value;
}

QByteArray TIniFile::NewLineEnding() const
{
    // Takes the first ending found in the file; an empty file, or a single line without an ending,
    // gives LF.
    for (const Line& l : lines_)
        if (!l.ending.isEmpty()) return l.ending;
    return "\n";
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString sec = section.trimmed();
    const QString k = key.trimmed();
    // These checks keep the written line reading back as the same key: a "=" in the key would move
    // the split, a "]" in the section would cut the name short, and a key starting with "[", ";"
    // or "#" would read as a header or a comment.
    if (sec.isEmpty() || k.isEmpty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)
        || k.contains(u'=') || sec.contains(u']') || k.startsWith(u'[') || k.startsWith(u';')
        || k.startsWith(u'#')) {
        error_ = QStringLiteral("Unable to write to %1: invalid section, key or value").arg(path_);
        // Inside a group the failure is also recorded, so EndUpdate writes nothing.
        groupFailed_ = groupFailed_ || updating_;
        return false;
    }
    if (!Prepare())
        return false;
    // Inside a group the text in memory is changed in place; outside, a copy is changed and
    // becomes the text only when the file took it.
    std::vector<Line> copy;
    if (!updating_)
        copy = lines_;
    std::vector<Line>& lines = updating_ ? lines_ : copy;
    const QByteArray nl = NewLineEnding();
    const QString v = value.trimmed();
    // FindSection and FindKey search lines_, not lines; their indices still hold for the copy
    // because it was just made from lines_.
    const int header = FindSection(sec);
    const int at = FindKey(header, k);
    if (at >= 0) {
        // Keep the key's spelling and the blanks around "=" as they stand.
        Line& line = lines[static_cast<std::size_t>(at)];
        const qsizetype eq = line.text.indexOf(u'=');
        qsizetype valueStart = eq + 1;
        while (valueStart < line.text.size() && IsBlank(line.text[valueStart])) ++valueStart;
        // For example, "Width = 10" written with "20" becomes "Width = 20"; whatever followed the
        // old value is dropped.
        line = MakeLine(line.text.left(valueStart) + v, line.ending);
    } else if (header >= 0) {
        // The key goes after the section's last non-blank line, so the blank lines before the next
        // section stay below it.
        int last = header;
        const int end = SectionEnd(header);
        for (int i = header + 1; i < end; ++i)
            if (!lines[static_cast<std::size_t>(i)].text.trimmed().isEmpty()) last = i;
        Line& prev = lines[static_cast<std::size_t>(last)];
        // A last line without an ending gets one, so the added line does not join onto it.
        if (prev.ending.isEmpty()) prev.ending = nl;
        lines.insert(lines.begin() + last + 1, MakeLine(k + u'=' + v, nl));
    } else {
        if (!lines.empty() && lines.back().ending.isEmpty()) lines.back().ending = nl;
        lines.push_back(MakeLine(u'[' + sec + u']', nl));
        lines.push_back(MakeLine(k + u'=' + v, nl));
    }
    return Store(lines);
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    // "1" and "0" read back through ReadBool's integer parse.
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    // Uses 15 significant digits in 'g' form, for example "0.1" or "1e+20", both of which
    // TryStrToFloat reads back.
    return WriteString(section, key, QString::number(value, 'g', 15));
}

bool TIniFile::EraseSection(const QString& section)
{
    // Prepare runs before the lookup, so with a missing file even an absent section gives false.
    if (!Prepare())
        return false;
    const int header = FindSection(section);
    if (header < 0) return true;
    std::vector<Line> lines = lines_;
    // Removes the header and every line up to the next header, comments and blank lines included.
    lines.erase(lines.begin() + header, lines.begin() + SectionEnd(header));
    return Store(lines);
}

bool TIniFile::DeleteKey(const QString& section, const QString& key)
{
    if (!Prepare())
        return false;
    // When a key appears twice in the section, only its first line is removed.
    const int at = FindKey(FindSection(section), key);
    if (at < 0) return true;
    std::vector<Line> lines = lines_;
    lines.erase(lines.begin() + at);
    return Store(lines);
}

bool TIniFile::Prepare()
{
    // Outside a group every write works on the file as it stands now, as the profile functions
    // do; inside one the file was read when the group began.
    if (!updating_)
        Reload();
    // found_ comes from the read just made outside a group, or from the read made by BeginUpdate
    // inside one.
    if (!found_) {
        error_ = QStringLiteral("Unable to write to %1").arg(path_);
        groupFailed_ = groupFailed_ || updating_;
        return false;
    }
    return true;
}

void TIniFile::BeginUpdate()
{
    Reload();
    updating_ = true;
    dirty_ = false;
    groupFailed_ = false;
}

bool TIniFile::EndUpdate()
{
    // Without an open group this only reports whether the last write succeeded.
    if (!updating_)
        return error_.isEmpty();
    updating_ = false;
    const bool failed = groupFailed_;
    const bool dirty = dirty_;
    groupFailed_ = dirty_ = false;
    // One refused write discards every change made in the group, including the valid ones.
    if (failed) {
        Reload();   // the text in memory goes back to the file's
        return false;
    }
    if (!dirty) {
        error_.clear();
        return true;
    }
    // updating_ is already false at this point, so Store writes the file instead of keeping the
    // lines in memory.
    const std::vector<Line> lines = lines_;
    if (!Store(lines)) {
        // The file was left as it was, so the lines in memory go back to it.
        Reload();
        return false;
    }
    return true;
}

bool TIniFile::Store(const std::vector<Line>& lines)
{
    if (updating_) {
        // WriteString passes lines_ itself inside a group, and in that case the self-assignment is
        // skipped.
        if (&lines != &lines_)
            lines_ = lines;
        dirty_ = true;
        return true;
    }
    QByteArray data;
    // Untouched lines are rebuilt from raw and ending, so their bytes come back exactly as they
    // were read.
    for (const Line& l : lines) {
        data += l.raw;
        data += l.ending;
    }
    // The one writer of the program: the file whole or not at all, a read-only file or folder
    // refused for every user, a symbolic link followed. An INI file is never created.
    if (!QFileInfo(path_).isFile()) {
        // QFileInfo::isFile is false for a missing path or a directory and follows a symbolic
        // link, so a link to a regular file is accepted.
        error_ = FileWriteError(path_, QStringLiteral("no such file"));
        return false;
    }
    if (!WriteFileWhole(path_, data, &error_))
        return false;
    // The lines are adopted only after the file took them, so a failed write leaves the memory at
    // the file's old text.
    lines_ = lines;
    error_.clear();
    return true;
}

} // namespace vcl
