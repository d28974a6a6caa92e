#include "files/SettingsUpload.h"

#include "files/FileText.h"
#include "link/Modbus.h"
#include "link/WalkReport.h"
#include "vcl/IniFile.h"
#include "vcl/Services.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace files {

namespace {

constexpr int kReadBackPauseMs = 100;
const QString kOpen = QStringLiteral("\u201C");
const QString kClose = QStringLiteral("\u201D");

struct Setting {
    QString name;
    int reg = 0;
    std::uint16_t value = 0;   // the value, or the descriptor of a bit check
    bool bitCheck = false;
};

bool Matches(const Setting& s, std::uint16_t content)
{
    return s.bitCheck ? TestFlagBit(s.value, content) == 1 : content == s.value;
}

// The register's content after an accepted read; false when the reply was not one.
bool ReadRegister(Modbus& link, int reg, std::uint16_t& content, bool& linkFailed)
{
    linkFailed = link.Request(reg, 1, 3) != 0;
    if (linkFailed)
        return false;
    if (link.ReplyOk != 1 || link.Reply[1] != 3 || link.Reply[2] != 2 || link.ReplyLength != 7)
        return false;
    content = static_cast<std::uint16_t>(link.Reply[3] << 8 | link.Reply[4]);
    return true;
}

// The content a failed bit check leaves: the tested bit set or cleared, the others kept.
std::uint16_t WithTestedBit(std::uint16_t descriptor, std::uint16_t content)
{
    for (int b = 14; b >= 0; --b)
        if (descriptor & (1u << b))
            return static_cast<std::uint16_t>((descriptor & 0x8000u) ? content | (1u << b) : content & ~(1u << b));
    return content;
}

QString FilePathText(const QString& fileName) { return QFileInfo(fileName).absoluteFilePath(); }

} // namespace

int UploadSettingFile(Modbus& link, const int (&found)[FoundIdListSize], const QString& fileName,
                      const SelectEntry& select, WalkReport* report)
{
    const QString where = FilePathText(fileName);
    std::vector<QString> rows;
    QString cause;
    if (!ReadRows(fileName, rows, &cause)) {
        vcl::MessageBox(QStringLiteral("Can not open upload excel file at ") + kOpen + where + kClose +
                        QStringLiteral(" (") + cause + QStringLiteral("), nothing was written."));
        return 1;
    }
    // Every row is checked before the first request, so a text that is no number never
    // reaches an inverter as some other value.
    std::vector<Setting> settings;
    for (const QString& row : rows) {
        const QStringList f = SplitDelimited(row);
        if (f.size() < 3)
            continue;
        Setting s;
        s.name = f[0];
        s.reg = StrToIntSafe(f[1]);
        if (s.reg < 1 || s.reg > 65536)
            continue;
        QString text = f[2];
        if (text.startsWith(u'b') || text.startsWith(u'B')) {
            text[0] = u'0';
            s.bitCheck = true;
        }
        // Read as the number the text writes: a hex text of eight digits is no negative number.
        std::int64_t v = 0;
        if (!vcl::TryStrToWhole(text, v)) {
            vcl::MessageBox(QStringLiteral("Value of ") + kOpen + s.name + kClose + QStringLiteral(" is not a number (") +
                            kOpen + f[2] + kClose + QStringLiteral(") , Please check upload excel file at ") + kOpen +
                            where + kClose + QStringLiteral(", nothing was written."));
            return 1;
        }
        // A register holds one 16-bit word: -1 is the signed way of writing 65535, but a value
        // outside both readings would land as some other number.
        if (v < -32768 || v > 65535) {
            vcl::MessageBox(QStringLiteral("Value of ") + kOpen + s.name + kClose + QStringLiteral(" does not fit a register (") +
                            kOpen + f[2] + kClose + QStringLiteral(", -32768 to 65535) , Please check upload excel file at ") +
                            kOpen + where + kClose + QStringLiteral(", nothing was written."));
            return 1;
        }
        s.value = static_cast<std::uint16_t>(v);
        settings.push_back(s);
    }
    if (settings.empty()) {
        vcl::MessageBox(QStringLiteral("No setting row in upload excel file at ") + kOpen + where + kClose +
                        QStringLiteral(", nothing was uploaded."));
        return 1;
    }

    const int count = std::clamp(found[0], 0, 254);
    // Rows each inverter holds as the file gives them, and the entry the upload stopped at.
    std::vector<int> taken(static_cast<size_t>(count) + 1, 0);
    std::vector<int> ids(static_cast<size_t>(count) + 1, 0);
    for (int k = 1; k <= count; ++k)
        ids[static_cast<size_t>(k)] = found[k] & 0xFF;
    int stoppedAt = 0;
    // The stopped entry echoed its write, but its read-back never came.
    bool unconfirmed = false;
    const int result = [&] {
        for (const Setting& s : settings) {
            for (int k = 1; k <= count; ++k) {
                if (select) {
                    select(k);
                } else {
                    link.SlaveId = static_cast<std::uint8_t>(found[k]);
                    link.SetBaudCode(found[255 + k]);
                }
                const int id = link.SlaveId;
                ids[static_cast<size_t>(k)] = id;
                stoppedAt = k;
                auto noReply = [&] {
                    vcl::MessageBox(QStringLiteral("Error - ID") + QString::number(id) + QStringLiteral(" Read Address(") +
                                    QString::number(s.reg) + QStringLiteral("), upload stopped"));
                    return 1;
                };
                std::uint16_t content = 0;
                bool linkFailed = false;
                if (!ReadRegister(link, s.reg, content, linkFailed))
                    return linkFailed ? 1 : noReply();
                if (!Matches(s, content)) {
                    const std::uint16_t word = s.bitCheck ? WithTestedBit(s.value, content) : s.value;
                    if (link.Request(s.reg, word, 6) != 0)
                        return 1;
                    const bool echoed = WriteTaken(link, s.reg, word, 6);
                    vcl::Time().Sleep(kReadBackPauseMs);
                    if (!ReadRegister(link, s.reg, content, linkFailed)) {
                        unconfirmed = echoed;
                        return linkFailed ? 1 : noReply();
                    }
                    if (!Matches(s, content)) {
                        vcl::MessageBox(QStringLiteral("Value of ") + kOpen + s.name + kClose +
                                        QStringLiteral(" is illegal , Please check upload excel file at ") + kOpen +
                                        where + kClose + QStringLiteral(", follow the setting range to correct the value."));
                        return 1;
                    }
                }
                ++taken[static_cast<size_t>(k)];
            }
        }
        stoppedAt = 0;
        return 0;
    }();

    if (report) {
        const QString rows = QStringLiteral(" of %1 rows").arg(settings.size());
        for (int k = 1; k <= count; ++k) {
            const int id = ids[static_cast<size_t>(k)];
            const int n = taken[static_cast<size_t>(k)];
            if (k == stoppedAt)
                report->StoppedAt(id);
            if (n > 0)
                report->Took(id, QString::number(n) + rows);
            else if (k != stoppedAt)
                report->NotReached(id);
            if (k == stoppedAt && unconfirmed)
                report->WrittenNotConfirmed(id, QStringLiteral("1 row"));
        }
    }
    if (result == 0)
        vcl::MessageBox(QStringLiteral("Done"));
    return result;
}

} // namespace files
