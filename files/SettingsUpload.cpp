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
// Rounds of reading an inverter's rows again when the end of its walk did not show it in step.
constexpr int kConfirmRounds = 3;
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
    // The address each inverter is asked at, and the link's request number before its first
    // request: a miss or dropped bytes after that may have shifted an answer of its walk.
    std::vector<int> devices(static_cast<size_t>(count) + 1, -1);
    std::vector<std::uint64_t> began(static_cast<size_t>(count) + 1, 0);
    for (int k = 1; k <= count; ++k)
        ids[static_cast<size_t>(k)] = found[k] & 0xFF;
    int stoppedAt = 0;
    // The stopped entry echoed its write, but its read-back never came.
    bool unconfirmed = false;
    // The walk ended on a failed link (no message for that): nothing more is asked.
    bool linkLost = false;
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
                if (devices[static_cast<size_t>(k)] < 0) {
                    devices[static_cast<size_t>(k)] = link.WireId();
                    began[static_cast<size_t>(k)] = link.RequestNumber();
                }
                stoppedAt = k;
                auto noReply = [&] {
                    vcl::MessageBox(QStringLiteral("Error - ID") + QString::number(id) + QStringLiteral(" Read Address(") +
                                    QString::number(s.reg) + QStringLiteral("), upload stopped"));
                    return 1;
                };
                std::uint16_t content = 0;
                bool linkFailed = false;
                if (!ReadRegister(link, s.reg, content, linkFailed)) {
                    linkLost = linkFailed;
                    return linkFailed ? 1 : noReply();
                }
                if (!Matches(s, content)) {
                    const std::uint16_t word = s.bitCheck ? WithTestedBit(s.value, content) : s.value;
                    if (link.Request(s.reg, word, 6) != 0) {
                        linkLost = true;
                        return 1;
                    }
                    const bool echoed = WriteTaken(link, s.reg, word, 6);
                    vcl::Time().Sleep(kReadBackPauseMs);
                    if (!ReadRegister(link, s.reg, content, linkFailed)) {
                        unconfirmed = echoed;
                        linkLost = linkFailed;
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

    // A device that answers about one wait late, or sends an answer twice, can hand each read the
    // answer to the read before it, in its wait, with nothing on the line to show it: a first
    // read may then have matched without a write, or a read-back shown the value another
    // register holds. A fence at the end of each inverter's walk shows whether it stayed in
    // step; when it did not (or something went astray on the line meanwhile), its rows are read
    // again, each round closed by a fence of its own, and only a row read back as the file gives
    // it in a round the fence vouches for is taken. A device in time pays the one fence.
    std::vector<int> notHeld(static_cast<size_t>(count) + 1, 0);
    std::vector<int> notConfirmed(static_cast<size_t>(count) + 1, 0);
    // Also after a walk stopped on a message, for the rows taken before the stop; a walk cut short
    // by a lost link or Close asks nothing more.
    bool confirmStopped = false;
    if (!linkLost && !link.Stopped()) {
        for (int k = 1; k <= count; ++k) {
            const auto at = static_cast<size_t>(k);
            const int rowsTaken = taken[at];
            if (rowsTaken == 0)
                continue;
            if (confirmStopped) {
                notConfirmed[at] = taken[at];
                taken[at] = 0;
                continue;
            }
            if (select) {
                select(k);
            } else {
                link.SlaveId = static_cast<std::uint8_t>(found[k]);
                link.SetBaudCode(found[255 + k]);
            }
            const int device = devices[at] >= 0 ? devices[at] : link.WireId();
            const bool inStep = link.ConfirmInStep(device);
            if (link.Stopped()) {
                confirmStopped = true;
                notConfirmed[at] = taken[at];
                taken[at] = 0;
                continue;
            }
            if (inStep && link.DisturbedAt(device) <= began[at])
                continue;
            // The rows it took are the file's first ones (all of them once the walk is through).
            std::vector<const Setting*> pending;
            for (int i = 0; i < rowsTaken; ++i)
                pending.push_back(&settings[static_cast<size_t>(i)]);
            taken[at] = 0;
            for (int round = 0; round < kConfirmRounds && !pending.empty() && !confirmStopped; ++round) {
                // Each read's row, its request number, whether it held the file's value, and
                // whether the device still had something on its way then.
                struct Read {
                    const Setting* s;
                    bool ok;
                    bool held;
                    std::uint64_t number;
                    bool unsure;
                };
                std::vector<Read> reads;
                for (const Setting* s : pending) {
                    std::uint16_t content = 0;
                    bool linkFailed = false;
                    const bool ok = ReadRegister(link, s->reg, content, linkFailed);
                    if (linkFailed || link.Stopped()) {
                        confirmStopped = true;
                        break;
                    }
                    reads.push_back({s, ok, ok && Matches(*s, content), link.RequestNumber(), link.OutOfStep(device)});
                }
                if (confirmStopped)
                    break;
                const bool fenced = link.ConfirmInStep(device);
                if (link.Stopped()) {
                    confirmStopped = true;
                    break;
                }
                // A clean fence vouches for every reply taken after the newest disturbance: those
                // reads are the inverter's own; the rest of the round is read again.
                const std::uint64_t disturbed = link.DisturbedAt(device);
                std::vector<const Setting*> again;
                for (const Read& r : reads) {
                    if (!fenced || !r.ok || r.unsure || r.number <= disturbed)
                        again.push_back(r.s);
                    else
                        ++(r.held ? taken[at] : notHeld[at]);
                }
                pending = std::move(again);
            }
            notConfirmed[at] = rowsTaken - taken[at] - notHeld[at];
        }
    }
    const bool allConfirmed = std::all_of(notHeld.begin(), notHeld.end(), [](int n) { return n == 0; }) &&
        std::all_of(notConfirmed.begin(), notConfirmed.end(), [](int n) { return n == 0; });

    if (report) {
        const QString ofRows = link.Host().Tr(QStringLiteral("%1 of %2 rows"));
        const int total = static_cast<int>(settings.size());
        for (int k = 1; k <= count; ++k) {
            const auto at = static_cast<size_t>(k);
            const int id = ids[at];
            const int n = taken[at];
            if (k == stoppedAt)
                report->StoppedAt(id);
            if (n > 0)
                report->Took(id, ofRows.arg(n).arg(total));
            else if (k != stoppedAt && result != 0)
                report->NotReached(id);
            if (k == stoppedAt && unconfirmed)
                report->WrittenNotConfirmed(id, QStringLiteral("1 row"));
            if (notHeld[at] > 0)
                report->NotWritten(id, link.Host().Tr(QStringLiteral("%1 of %2 rows read back otherwise")).arg(notHeld[at]).arg(total));
            if (notConfirmed[at] > 0)
                report->WrittenNotConfirmed(id, ofRows.arg(notConfirmed[at]).arg(total));
        }
    }
    if (result != 0)
        return result;
    if (!allConfirmed)
        return 1;
    vcl::MessageBox(QStringLiteral("Done"));
    return 0;
}

} // namespace files
