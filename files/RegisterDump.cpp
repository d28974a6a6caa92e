#include "files/RegisterDump.h"

#include "common/Myfunc.h"
#include "files/BlockCheck.h"
#include "files/FileText.h"
#include "link/Modbus.h"
#include "vcl/FileWrite.h"
#include "vcl/Services.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace files {

namespace {

// One row of the register list.
struct ConfigArch {
    QString Name;
    QString Address;
    QString Text;
};

// Rounds of reading again, each on its own, the rows the check after the dump did not confirm.
constexpr int kConfirmRounds = 3;

bool AcceptedRead(const Modbus& link, std::uint8_t fc, int words)
{
    return link.ReplyOk == 1 && link.Reply[1] == fc && link.Reply[2] == 2 * words && link.ReplyLength == 2 * words + 5;
}

// An earlier dump at path that every listed register made it into: it has no "Error" value.
bool CompleteDumpExists(const QString& path)
{
    std::vector<QString> rows;
    if (!ReadRows(path, rows) || rows.empty())
        return false;
    for (const QString& row : rows) {
        const QStringList f = SplitDelimited(row);
        if (f.size() >= 3 && f[2] == QLatin1String("Error"))
            return false;
    }
    return true;
}

} // namespace

QString ConfigLogFolder() { return ProgramFolder() + QStringLiteral("/ConfigLog"); }
QString ConfigModelPath() { return ProgramFolder() + QStringLiteral("/profile/ConfigModel.csv"); }

int ConfigLogFileName(QString& path, int slaveId)
{
    EnsureDirectory(ConfigLogFolder());
    path = ConfigLogFolder() + QStringLiteral("/Config_ID") + QString::number(slaveId) + QStringLiteral(".csv");
    return 0;
}

int DumpConfigModel(const QString& path, Modbus& link, QString* problem, std::pair<int, int>* rowsRead)
{
    if (rowsRead)
        *rowsRead = {0, 0};
    if (problem)
        problem->clear();
    std::vector<QString> rows;
    if (!ReadRows(ConfigModelPath(), rows)) {
        vcl::MessageBox(QStringLiteral("Error-No Config Model"));
        return 1;
    }
    std::vector<ConfigArch> list;
    for (const QString& row : rows) {
        const QStringList f = SplitDelimited(row);
        if (f.isEmpty())
            continue;
        list.push_back({f[0], f.size() >= 2 ? f[1] : QString(), f.size() >= 3 ? f[2] : QString()});
    }

    // The whole dump is made in memory first: the file is written only once every register was
    // asked, so a failed link or write never leaves half a dump in place of the earlier one.
    const int id = link.SlaveId;
    const int device = link.WireId();
    LinkHost& host = link.Host();
    // Each register's row: its value once read and confirmed.
    struct Read {
        int reg = 0;
        bool ok = false;        // a value was read
        bool refused = false;   // the inverter answered with an exception: it does not hold it
        std::uint16_t value = 0;
    };
    std::vector<Read> reads(list.size());
    auto readOne = [&](Read& r) {
        if (link.Request(r.reg, 1, 3) != 0)
            return false;
        r.ok = AcceptedRead(link, 3, 1);
        r.refused = !r.ok && link.ReplyOk == 1 && (link.Reply[1] & 0x80) != 0;
        r.value = static_cast<std::uint16_t>(link.Reply[3] << 8 | link.Reply[4]);
        return true;
    };
    int listed = 0;
    for (const ConfigArch& row : list) {
        const int a = StrToIntSafe(row.Address);
        listed += a >= 1 && a <= 65535;
    }
    // A dump that takes long (a late inverter) shows how far it came, until it ends (the status
    // bar's first panel names the inverter).
    auto progress = [&](const QString& what, int done, int total) {
        host.SetStatusPanel(2, host.Tr(what).arg(done).arg(total));
    };
    struct ClearProgress {
        LinkHost& host;
        ~ClearProgress() { host.SetStatusPanel(2, QString()); }
    } clearProgress{host};
    int asked = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int a = StrToIntSafe(list[i].Address);
        if (a < 1 || a > 65535)
            continue;
        reads[i].reg = a;
        if (!readOne(reads[i]))
            return 1;
        progress(QStringLiteral("Dump: %1/%2"), ++asked, listed);
    }
    bool everRead = std::any_of(reads.begin(), reads.end(), [](const Read& r) { return r.ok; });
    // A device that answers about one wait late, or sends an answer twice, can give a read the
    // answer to the read before it, in its wait, and be back in step before the end. So after a
    // fence at the end (which brings back in step a device still out of step), every row the
    // inverter did not refuse, read or not, is confirmed by a read of several registers at once,
    // whose answer no one-register answer can stand for: a row is kept when that read gives the
    // value its own read gave. A row that differs, whose confirming read was refused or not
    // answered, or whose own read brought nothing (its turn went to a fence), is read again on
    // its own, each read followed by a fence of its own, until a read whose fence is answered
    // first gives the value the read before gave (a shifted answer would have to be shifted the
    // same way twice); one never so confirmed is "Error". The radio link has no fence (below). A
    // device in time pays the fence and one read per run of contiguous registers.
    link.ConfirmInStep(device);
    if (link.Stopped())
        return 1;
    std::vector<int> readRegisters;
    for (const Read& r : reads)
        if (r.reg != 0 && !r.refused)
            readRegisters.push_back(r.reg);
    std::map<int, std::uint16_t> block;
    int lastWords = 0;
    if (!ReadInBlocks(link, readRegisters, block,
                      [&](int done, int total) { progress(QStringLiteral("Check: %1/%2"), done, total); }, &lastWords))
        return 1;
    // Some read of the check was answered (a fence alone is no answer to it).
    bool checked = !block.empty();
    const bool radio = link.LinkType == LinkSub1g;
    // Rows read again, with the value the read before gave (had: there was one).
    struct Doubt {
        std::size_t row;
        bool had;
        std::uint16_t before;
    };
    std::vector<Doubt> doubtful;
    // The radio's rows in doubt: the value of the row's latest read on its own, and of its latest
    // confirming read, each when it brought one.
    struct AirDoubt {
        std::size_t row;
        std::optional<std::uint16_t> own;
        std::optional<std::uint16_t> confirming;
    };
    std::vector<AirDoubt> onAir;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        Read& r = reads[i];
        if (r.reg == 0 || r.refused)
            continue;
        const auto confirming = block.find(r.reg);
        if (r.ok && confirming != block.end() && confirming->second == r.value)
            continue;
        if (radio) {
            onAir.push_back({i, r.ok ? std::optional<std::uint16_t>(r.value) : std::nullopt,
                             confirming != block.end() ? std::optional<std::uint16_t>(confirming->second) : std::nullopt});
        } else if (confirming != block.end()) {
            // The confirming read's value is the inverter's own: the one to be read again.
            doubtful.push_back({i, true, confirming->second});
        } else {
            doubtful.push_back({i, r.ok, r.value});
        }
        r.ok = false;
    }
    everRead = everRead || checked;
    // A device that answers nothing more is not asked through every round: a round ends after a
    // few rows in a row brought nothing, and the rounds end after one that brought nothing.
    constexpr int kSilentInARow = 3;
    // On the radio, which has no fence, a row is kept only when a read of it on its own and a
    // confirming read give the same value: two answers of different shapes that no shift or copy
    // makes agree on another register's value. Neither two reads on their own (an inverter that
    // answers each request with its answer to the one before gives both the same wrong value) nor
    // two confirming reads (an inverter whose block answers hold other registers' values gives
    // both the same wrong value) keep a row. Each round reads on its own again every row whose own
    // read brought nothing or differed from its confirming read, then reads in blocks the rows
    // still in doubt.
    for (int round = 0; round < kConfirmRounds && !onAir.empty(); ++round) {
        int silent = 0, answered = 0, done = 0;
        const auto agree = [](const AirDoubt& d) { return d.own && d.confirming && *d.own == *d.confirming; };
        const auto keep = [&](const AirDoubt& d) {
            reads[d.row].ok = true;
            reads[d.row].value = *d.own;
        };
        std::vector<AirDoubt> unconfirmed;
        for (AirDoubt& d : onAir) {
            if ((d.confirming || !d.own) && silent < kSilentInARow) {
                Read& r = reads[d.row];
                if (!readOne(r))
                    return 1;
                progress(QStringLiteral("Check: %1/%2"), ++done, static_cast<int>(onAir.size()));
                d.own.reset();
                if (r.ok) {
                    d.own = r.value;
                    silent = 0;
                    ++answered;
                    everRead = true;
                } else {
                    silent = link.ReplyLength == 0 ? silent + 1 : 0;
                }
                r.ok = false;
                if (agree(d)) {
                    keep(d);
                    continue;
                }
            }
            unconfirmed.push_back(d);
        }
        std::vector<int> again;
        for (const AirDoubt& d : unconfirmed)
            again.push_back(reads[d.row].reg);
        std::map<int, std::uint16_t> blockAgain;
        if (!ReadInBlocks(link, again, blockAgain,
                          [&](int n, int total) { progress(QStringLiteral("Check: %1/%2"), n, total); }, &lastWords))
            return 1;
        onAir.clear();
        for (AirDoubt& d : unconfirmed) {
            const auto shown = blockAgain.find(reads[d.row].reg);
            d.confirming.reset();
            if (shown != blockAgain.end()) {
                d.confirming = shown->second;
                ++answered;
                everRead = checked = true;
            }
            if (agree(d))
                keep(d);
            else
                onAir.push_back(d);
        }
        if (answered == 0)
            break;
    }
    for (const AirDoubt& d : onAir)
        doubtful.push_back({d.row, d.own || d.confirming, 0});
    for (int round = 0; !radio && round < kConfirmRounds && !doubtful.empty(); ++round) {
        std::vector<Doubt> still;
        int silent = 0, answered = 0, done = 0;
        for (std::size_t n = 0; n < doubtful.size(); ++n) {
            Doubt d = doubtful[n];
            if (silent >= kSilentInARow) {
                still.push_back(d);
                continue;
            }
            Read& r = reads[d.row];
            if (!readOne(r))
                return 1;
            progress(QStringLiteral("Check: %1/%2"), ++done, static_cast<int>(doubtful.size()));
            if (!r.ok) {
                silent = link.ReplyLength == 0 ? silent + 1 : 0;
                still.push_back(d);
                continue;
            }
            silent = 0;
            ++answered;
            everRead = true;
            const bool confirmed = link.ConfirmInStep(device);
            if (link.Stopped())
                return 1;
            checked = checked || confirmed;
            if (!confirmed || !d.had || r.value != d.before) {
                r.ok = false;
                still.push_back({d.row, true, r.value});
            }
        }
        doubtful = std::move(still);
        if (answered == 0)
            break;
    }
    // Rows left in doubt that gave a value at least once were read, not confirmed: a partial dump
    // says how many of its "Error" rows are such, not that they could not be read.
    int readNotConfirmed = 0;
    for (const Doubt& d : doubtful) {
        reads[d.row].ok = false;
        readNotConfirmed += d.had;
    }

    QByteArray bytes;
    QStringList unread;
    int registers = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ConfigArch& r = list[i];
        QString line = r.Name + QLatin1Char(',') + r.Address + QLatin1Char(',');
        if (reads[i].reg == 0) {
            line += r.Text;
        } else {
            ++registers;
            if (reads[i].ok) {
                line += QString::number(reads[i].value);
            } else {
                line += QStringLiteral("Error");
                unread << r.Address;
            }
        }
        line += QStringLiteral("\r\n");
        bytes += line.toUtf8();
    }
    auto report = [problem](const QString& text) {
        if (problem)
            *problem = text;
        else
            vcl::MessageBox(text);
        return 1;
    };
    // An inverter that answered no read leaves no file of "Error" rows: one message names it, and
    // says whether its rows were read but could not be confirmed.
    if (registers > 0 && unread.size() == registers) {
        if (!everRead)
            return report(host.Tr(QStringLiteral("ID %1 was not dumped: no register could be read")).arg(id));
        if (!checked)
            return report(host.Tr(QStringLiteral("ID %1 was not dumped: read, not confirmed: ID %1 did not answer its check")).arg(id));
        return report(host.Tr(QStringLiteral("ID %1 was not dumped: read, not confirmed: its check read other values")).arg(id));
    }
    for (const QString& address : unread)
        vcl::MessageBox(host.Tr(QStringLiteral("Error-Read Address(%1)")).arg(address));
    const QString howMany =
        readNotConfirmed == 0
            ? host.Tr(QStringLiteral("%1 register(s) could not be read")).arg(unread.size())
            : host.Tr(QStringLiteral("%1 register(s) could not be read or confirmed (%2 read, not confirmed)"))
                  .arg(unread.size())
                  .arg(readNotConfirmed);
    // A dump with unread registers never replaces a complete one.
    if (!unread.isEmpty() && CompleteDumpExists(path))
        return report(host.Tr(QStringLiteral("%1: the earlier %2 is kept")).arg(howMany, path));
    QString error;
    if (!vcl::WriteFileWhole(path, bytes, &error))
        return report(error);
    if (rowsRead)
        *rowsRead = {registers - static_cast<int>(unread.size()), registers};
    if (!unread.isEmpty())
        return report(host.Tr(QStringLiteral("%1: %2 holds \"Error\" for them")).arg(howMany, path));
    return 0;
}

} // namespace files
