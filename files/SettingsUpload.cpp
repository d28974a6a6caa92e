#include "files/SettingsUpload.h"

#include "files/BlockCheck.h"
#include "files/FileText.h"
#include "link/Modbus.h"
#include "link/WalkReport.h"
#include "vcl/IniFile.h"
#include "vcl/Services.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace files {

namespace {

constexpr int kReadBackPauseMs = 100;
// Rounds of confirming an inverter's rows after its walk.
constexpr int kUploadConfirmRounds = 3;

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
    // The messages in the language of the window.
    const auto tr = [&link](const QString& english) { return link.Host().Tr(english); };
    std::vector<QString> rows;
    QString cause;
    if (!ReadRows(fileName, rows, &cause)) {
        vcl::MessageBox(tr(QStringLiteral("Can not open upload excel file at \u201C%1\u201D (%2), nothing was written."))
                            .arg(where, cause));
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
            vcl::MessageBox(tr(QStringLiteral("Value of \u201C%1\u201D is not a number (\u201C%2\u201D) , Please check upload "
                                              "excel file at \u201C%3\u201D, nothing was written."))
                                .arg(s.name, f[2], where));
            return 1;
        }
        // A register holds one 16-bit word: -1 is the signed way of writing 65535, but a value
        // outside both readings would land as some other number.
        if (v < -32768 || v > 65535) {
            vcl::MessageBox(tr(QStringLiteral("Value of \u201C%1\u201D does not fit a register (\u201C%2\u201D, -32768 to 65535) "
                                              ", Please check upload excel file at \u201C%3\u201D, nothing was written."))
                                .arg(s.name, f[2], where));
            return 1;
        }
        s.value = static_cast<std::uint16_t>(v);
        settings.push_back(s);
    }
    if (settings.empty()) {
        vcl::MessageBox(tr(QStringLiteral("No setting row in upload excel file at \u201C%1\u201D, nothing was uploaded.")).arg(where));
        return 1;
    }

    const int count = std::clamp(found[0], 0, 254);
    // Rows each inverter holds as the file gives them, and the entry the upload stopped at.
    std::vector<int> taken(static_cast<size_t>(count) + 1, 0);
    // Of each inverter's rows taken, whether the walk wrote it (else it held the file's value).
    std::vector<std::vector<bool>> wrote(static_cast<size_t>(count) + 1);
    std::vector<int> ids(static_cast<size_t>(count) + 1, 0);
    // The address each inverter is asked at (its fence's).
    std::vector<int> devices(static_cast<size_t>(count) + 1, -1);
    for (int k = 1; k <= count; ++k)
        ids[static_cast<size_t>(k)] = found[k] & 0xFF;
    int stoppedAt = 0;
    // What became of the row the walk stopped on, at the inverter it stopped at.
    enum class StopRow { None, NoAnswer, EchoedUnconfirmed, Refused, ReadOtherwise };
    StopRow stopRow = StopRow::None;
    int stopCode = 0;   // the exception's code when Refused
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
                if (devices[static_cast<size_t>(k)] < 0)
                    devices[static_cast<size_t>(k)] = link.WireId();
                stoppedAt = k;
                auto noReply = [&] {
                    vcl::MessageBox(tr(QStringLiteral("Error - ID%1 Read Address(%2), upload stopped"))
                                        .arg(QString::number(id), QString::number(s.reg)));
                    return 1;
                };
                std::uint16_t content = 0;
                bool linkFailed = false;
                if (!ReadRegister(link, s.reg, content, linkFailed)) {
                    // A read changes nothing: a failed link leaves the row not reached; a read
                    // not answered leaves it unknown (it may hold the file's value).
                    stopRow = linkFailed ? StopRow::None : StopRow::NoAnswer;
                    linkLost = linkFailed;
                    return linkFailed ? 1 : noReply();
                }
                const bool write = !Matches(s, content);
                if (write) {
                    const std::uint16_t word = s.bitCheck ? WithTestedBit(s.value, content) : s.value;
                    // After Close or a lost link nothing more is sent; otherwise a write may have
                    // gone out whatever became of it: no answer, it may hold the value.
                    const bool sendsNothing = link.Stopped();
                    stopRow = StopRow::NoAnswer;
                    if (link.Request(s.reg, word, 6) != 0) {
                        if (sendsNothing)
                            stopRow = StopRow::None;
                        linkLost = true;
                        return 1;
                    }
                    const WordOutcome outcome = WordOutcomeOfReply(link, s.reg, word, 6);
                    const bool echoed = outcome.Taken();
                    const bool refused = outcome.result == WordResult::Refused;
                    vcl::Time().Sleep(kReadBackPauseMs);
                    if (!ReadRegister(link, s.reg, content, linkFailed)) {
                        // An echo says it was written and an exception that it was not; without
                        // either, its echo may yet come late with the value stored: no answer.
                        if (echoed) {
                            stopRow = StopRow::EchoedUnconfirmed;
                        } else if (refused) {
                            stopRow = StopRow::Refused;
                            stopCode = outcome.exceptionCode;
                        }
                        linkLost = linkFailed;
                        return linkFailed ? 1 : noReply();
                    }
                    if (!Matches(s, content)) {
                        // An exception: the inverter named why it did not take it.
                        if (refused) {
                            stopRow = StopRow::Refused;
                            stopCode = outcome.exceptionCode;
                            vcl::MessageBox(tr(QStringLiteral("%1: refused by ID %2 (exception %3)"))
                                                .arg(s.name)
                                                .arg(id)
                                                .arg(outcome.exceptionCode));
                            return 1;
                        }
                        // Neither an echo nor an exception came: the inverter never had the
                        // value to judge, so nothing says the file's value is out of range (and
                        // its late echo may yet bring it).
                        if (!echoed) {
                            vcl::MessageBox(tr(QStringLiteral("%1: no answer from ID %2")).arg(s.name).arg(id));
                            return 1;
                        }
                        stopRow = StopRow::ReadOtherwise;
                        vcl::MessageBox(tr(QStringLiteral("Value of \u201C%1\u201D is illegal , Please check upload excel file at "
                                                          "\u201C%2\u201D, follow the setting range to correct the value."))
                                            .arg(s.name, where));
                        return 1;
                    }
                }
                stopRow = StopRow::None;
                ++taken[static_cast<size_t>(k)];
                wrote[static_cast<size_t>(k)].push_back(write);
            }
        }
        stoppedAt = 0;
        return 0;
    }();

    // A device that answers about one wait late, or sends an answer twice, can hand each read the
    // answer to the read before it, in its wait, and be back in step before the end, with nothing
    // on the line to show it: a first read may then have matched without a write, or a read-back
    // shown the value another register holds. So each inverter's walk ends with a fence (which
    // brings back in step a device still out of step), and then every row it took is read again
    // by reads of several registers at once, one per run of contiguous registers, whose answer no
    // one-register answer can stand for: a row is taken when that read shows the file's value. A
    // row shown otherwise is written (again), and read so once more. A row whose block was
    // refused or not answered is read on its own, followed by a fence of its own, and taken when
    // that fence is answered first and the row holds the file's value as it did at such a read
    // before (a shifted answer would have to be shifted the same way twice). A few rounds at
    // most. A device in time pays the fence and one read per run. On the radio, which has no
    // fence, a row its block did not show is left to the next round's blocks.
    // What became of the rows, each counted apart as it was: written and confirmed, already held
    // and confirmed, and those not taken: refused (by exception code), not written (it holds
    // another value the upload never wrote over), written and read back otherwise, written or
    // already held but never confirmed, and with no answer (it may hold them).
    struct RowCounts {
        int writtenConfirmed = 0;
        int heldConfirmed = 0;
        std::map<int, int> refused;   // exception code, rows
        int notWritten = 0;
        int readOtherwise = 0;
        int writtenUnconfirmed = 0;
        int heldUnconfirmed = 0;
        int noAnswer = 0;
        bool AnyNotTaken() const
        {
            return !refused.empty() || notWritten + readOtherwise + writtenUnconfirmed + heldUnconfirmed + noAnswer > 0;
        }
    };
    std::vector<RowCounts> counts(static_cast<size_t>(count) + 1);
    const bool radio = link.LinkType == LinkSub1g;
    // Also after a walk stopped on a message, for the rows taken before the stop; a walk cut short
    // by a lost link or Close asks nothing more: its rows stay unconfirmed.
    bool confirmStopped = linkLost || link.Stopped();
    for (int k = 1; k <= count; ++k) {
        const auto at = static_cast<size_t>(k);
        const int rowsTaken = taken[at];
        if (rowsTaken == 0)
            continue;
        if (confirmStopped) {
            for (int i = 0; i < rowsTaken; ++i)
                ++(wrote[at][static_cast<size_t>(i)] ? counts[at].writtenUnconfirmed : counts[at].heldUnconfirmed);
            continue;
        }
        if (select) {
            select(k);
        } else {
            link.SlaveId = static_cast<std::uint8_t>(found[k]);
            link.SetBaudCode(found[255 + k]);
        }
        const int device = devices[at] >= 0 ? devices[at] : link.WireId();
        link.ConfirmInStep(device);
        // The rows it took are the file's first ones (all of them once the walk is through).
        struct Row {
            const Setting* s;
            // A read on its own with its fence showed the file's value (the walk's reads
            // count for nothing: one may have been handed another row's answer).
            bool heldBefore = false;
            bool otherwise = false;   // last seen holding another value, or refused it
            bool held = false;        // confirmed: taken
            bool written = false;     // the upload wrote it: the walk read it back, or a write was echoed
            bool refused = false;     // its last write was refused
            int code = 0;             // with this exception code
            bool unanswered = false;  // its last write had no answer
        };
        std::vector<Row> rows;
        for (int i = 0; i < rowsTaken; ++i) {
            rows.push_back({&settings[static_cast<size_t>(i)]});
            rows.back().written = wrote[at][static_cast<size_t>(i)];
        }
        int lastWords = 0;
        std::vector<Row*> pending;
        for (Row& r : rows)
            pending.push_back(&r);
        for (int round = 0; round < kUploadConfirmRounds && !pending.empty() && !confirmStopped; ++round) {
            std::vector<int> registers;
            for (const Row* r : pending)
                registers.push_back(r->s->reg);
            std::map<int, std::uint16_t> block;
            if (link.Stopped() || !ReadInBlocks(link, registers, block, {}, &lastWords)) {
                confirmStopped = true;
                break;
            }
            std::vector<Row*> again;
            for (Row* r : pending) {
                if (confirmStopped)
                    break;
                const auto shown = block.find(r->s->reg);
                if (shown != block.end()) {
                    if (Matches(*r->s, shown->second)) {
                        r->held = true;
                        continue;
                    }
                    // Not held (a read handed another register's answer skipped it, or a
                    // read-back stood for a write not taken): written, and read again.
                    r->otherwise = true;
                    r->heldBefore = false;
                    const std::uint16_t word = r->s->bitCheck ? WithTestedBit(r->s->value, shown->second) : r->s->value;
                    if (link.Request(r->s->reg, word, 6) != 0) {
                        confirmStopped = true;
                        break;
                    }
                    const WordOutcome outcome = WordOutcomeOfReply(link, r->s->reg, word, 6);
                    r->refused = outcome.result == WordResult::Refused;
                    r->code = outcome.exceptionCode;
                    r->unanswered = outcome.result == WordResult::NoAnswer;
                    r->written = r->written || outcome.Taken();
                    if (r->refused)
                        continue;   // it does not take the file's value
                    vcl::Time().Sleep(kReadBackPauseMs);
                    again.push_back(r);
                    continue;
                }
                if (radio) {
                    again.push_back(r);
                    continue;
                }
                // On its own: a read, then a fence of its own.
                std::uint16_t content = 0;
                bool linkFailed = false;
                const bool ok = ReadRegister(link, r->s->reg, content, linkFailed);
                const bool fenced = !linkFailed && ok && link.ConfirmInStep(device);
                if (linkFailed || link.Stopped()) {
                    confirmStopped = true;
                    break;
                }
                const bool held = ok && Matches(*r->s, content);
                if (fenced && held && r->heldBefore) {
                    r->held = true;
                    continue;
                }
                if (fenced)
                    r->otherwise = !held;
                r->heldBefore = fenced && held;
                again.push_back(r);
            }
            pending = std::move(again);
        }
        RowCounts& u = counts[at];
        for (const Row& r : rows) {
            if (r.held)
                ++(r.written ? u.writtenConfirmed : u.heldConfirmed);
            else if (r.refused)
                ++u.refused[r.code];
            else if (r.unanswered)
                ++u.noAnswer;
            else if (r.otherwise)
                ++(r.written ? u.readOtherwise : u.notWritten);
            else
                ++(r.written ? u.writtenUnconfirmed : u.heldUnconfirmed);
        }
    }
    const bool allConfirmed = std::none_of(counts.begin(), counts.end(), [](const RowCounts& u) { return u.AnyNotTaken(); });

    if (report) {
        const QString ofRows = link.Host().Tr(QStringLiteral("%1 of %2 rows"));
        const int total = static_cast<int>(settings.size());
        const auto rowsOf = [&](int n) { return ofRows.arg(n).arg(total); };
        // Per inverter, each of the file's rows once: those the walk came to (the rows before the
        // one it stopped on, and that one where it stopped) are counted by what became of them,
        // the rest as not reached.
        for (int k = 1; k <= count; ++k) {
            const auto at = static_cast<size_t>(k);
            const int id = ids[at];
            RowCounts& u = counts[at];
            if (k == stoppedAt) {
                report->StoppedAt(id);
                switch (stopRow) {
                case StopRow::None: break;
                case StopRow::NoAnswer: ++u.noAnswer; break;
                case StopRow::EchoedUnconfirmed: ++u.writtenUnconfirmed; break;
                case StopRow::Refused: ++u.refused[stopCode]; break;
                case StopRow::ReadOtherwise: ++u.readOtherwise; break;
                }
            }
            for (const auto& [code, n] : u.refused)
                report->Refused(id, code, rowsOf(n));
            if (u.notWritten > 0)
                report->NotWritten(id, link.Host().Tr(QStringLiteral("%1 of %2 rows read back otherwise")).arg(u.notWritten).arg(total));
            if (u.readOtherwise > 0)
                report->WrittenReadOtherwise(id, rowsOf(u.readOtherwise));
            if (u.writtenUnconfirmed > 0)
                report->WrittenNotConfirmed(id, rowsOf(u.writtenUnconfirmed));
            if (u.heldUnconfirmed > 0)
                report->HeldNotConfirmed(id, rowsOf(u.heldUnconfirmed));
            if (u.noAnswer > 0)
                report->MissedRows(id, link.Host().Tr(QStringLiteral("%1 of %2 rows, may be held")).arg(u.noAnswer).arg(total));
            if (u.writtenConfirmed > 0)
                report->WrittenConfirmed(id, rowsOf(u.writtenConfirmed));
            if (u.heldConfirmed > 0)
                report->HeldConfirmed(id, rowsOf(u.heldConfirmed));
            const int walked = taken[at] + (k == stoppedAt && stopRow != StopRow::None ? 1 : 0);
            if (result != 0 && walked < total)
                report->NotReached(id, rowsOf(total - walked));
        }
    }
    if (result != 0)
        return result;
    if (!allConfirmed)
        return 1;
    vcl::MessageBox(tr(QStringLiteral("Done")));
    return 0;
}

} // namespace files
