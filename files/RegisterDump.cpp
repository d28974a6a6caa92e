#include "files/RegisterDump.h"

#include "common/Myfunc.h"
#include "files/FileText.h"
#include "link/Modbus.h"
#include "vcl/FileWrite.h"
#include "vcl/Services.h"

#include <vector>

namespace files {

namespace {

// One row of the register list.
struct ConfigArch {
    QString Name;
    QString Address;
    QString Text;
};

// Rounds of reading again the rows a device out of step may have given another register's value.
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
    // Each register's row: its value once read, and the link's number of the request that read it.
    struct Read {
        int reg = 0;
        bool ok = false;
        std::uint16_t value = 0;
        std::uint64_t at = 0;
        bool unsure = false;   // taken while the device had something on its way (a read asked again)
    };
    std::vector<Read> reads(list.size());
    auto readOne = [&](Read& r) {
        if (link.Request(r.reg, 1, 3) != 0)
            return false;
        r.ok = AcceptedRead(link, 3, 1);
        r.value = static_cast<std::uint16_t>(link.Reply[3] << 8 | link.Reply[4]);
        r.at = link.RequestNumber();
        r.unsure = link.OutOfStep(device);
        return true;
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int a = StrToIntSafe(list[i].Address);
        if (a < 1 || a > 65535)
            continue;
        reads[i].reg = a;
        if (!readOne(reads[i]))
            return 1;
    }
    // A device that answers about one wait late, or sends an answer twice, can give each read the
    // answer to the read before it, in its wait: a fence at the end shows whether it is still in
    // step. The rows are kept when it answers the fence in its own wait, but for those read
    // before a miss, or taken while it was out of step (a fence after them may have swept up what
    // showed a shifted answer): those, or all when the fence
    // was not answered so, are read again, each with a fence of its own, until a confirmed read
    // gives the value the read before gave; one never so confirmed is "Error". A device in time
    // pays the one fence.
    std::vector<std::size_t> doubtful;
    const bool inStep = link.ConfirmInStep(device);
    if (link.Stopped())
        return 1;
    const std::uint64_t disturbed = link.DisturbedAt(device);
    for (std::size_t i = 0; i < reads.size(); ++i)
        if (reads[i].ok && (!inStep || reads[i].at <= disturbed || reads[i].unsure))
            doubtful.push_back(i);
    for (int round = 0; round < kConfirmRounds && !doubtful.empty(); ++round) {
        std::vector<std::size_t> still;
        for (std::size_t i : doubtful) {
            Read& r = reads[i];
            const bool had = r.ok;
            const std::uint16_t before = r.value;
            if (!readOne(r))
                return 1;
            if (!r.ok) {
                still.push_back(i);
                continue;
            }
            const bool confirmed = link.ConfirmInStep(device);
            if (link.Stopped())
                return 1;
            // Kept when confirmed and the same as the read before: a shifted answer would have to
            // be shifted the same way twice.
            if (!confirmed || !had || r.value != before)
                still.push_back(i);
        }
        doubtful = std::move(still);
    }
    for (std::size_t i : doubtful)
        reads[i].ok = false;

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
    // An inverter that answered no read leaves no file of "Error" rows: one message names it.
    if (registers > 0 && unread.size() == registers)
        return report(QStringLiteral("ID %1 was not dumped: no register could be read").arg(id));
    for (const QString& address : unread)
        vcl::MessageBox(QStringLiteral("Error-Read Address(") + address + QLatin1Char(')'));
    const QString count = QStringLiteral("%1 register(s) could not be read: ").arg(unread.size());
    // A dump with unread registers never replaces a complete one.
    if (!unread.isEmpty() && CompleteDumpExists(path))
        return report(count + QStringLiteral("the earlier ") + path + QStringLiteral(" is kept"));
    QString error;
    if (!vcl::WriteFileWhole(path, bytes, &error))
        return report(error);
    if (rowsRead)
        *rowsRead = {registers - static_cast<int>(unread.size()), registers};
    if (!unread.isEmpty())
        return report(count + path + QStringLiteral(" holds \"Error\" for them"));
    return 0;
}

} // namespace files
