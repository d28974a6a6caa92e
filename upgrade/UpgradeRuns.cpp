#include "upgrade/UpgradeRuns.h"

#include "link/CommLog.h"
#include "link/Modbus.h"
#include "vcl/FileWrite.h"
#include "vcl/Services.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kBeginLine = QStringLiteral(
    "||-----------------------------------------Programming Begin---------------------------------------||");

int Seconds(const QTime& t) { return t.hour() * 3600 + t.minute() * 60 + t.second(); }

// "Procedure Stop", with the cause when Close or a lost link stopped the run.
QString ProcedureStopLine(const upgradeTool& tool)
{
    const QString cause = tool.Link ? LinkStopName(tool.Link->StopCause()) : QString();
    return cause.isEmpty() ? QStringLiteral("Procedure Stop") : QStringLiteral("Procedure Stop: ") + cause;
}

// The inverters a bus run will program: those ticked, and slave ID 1 for a raw image, whose
// procedure takes it whether ticked or not.
QString InvertersToProgramLine(const upgradeTool& tool, bool binImage)
{
    QStringList ids;
    for (int i = 1; i <= 253; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if ((tool.InvSelected[k] == 1 && tool.InvAddress[k] == i) || (binImage && i == 1))
            ids << QStringLiteral("ID") + QString::number(i);
    }
    return QStringLiteral("Inverters to program: ") + (ids.isEmpty() ? QStringLiteral("none") : ids.join(QStringLiteral(", ")));
}

} // namespace

QString RunTimeLine(const QString& head, const QTime& time)
{
    return head + QString::number(time.hour()) + QLatin1Char(':') + QString::number(time.minute()) + QLatin1Char(':')
           + QString::number(time.second());
}

int RunTotalSeconds(const QTime& start, const QTime& end)
{
    int seconds = Seconds(end) - Seconds(start);
    if (seconds < 0)
        seconds += 86400;
    return seconds;
}

QString FreeUpgradeLogName(const QString& folder, const QDate& day)
{
    const QString base = folder + QStringLiteral("/Log") + QString::number(day.year())
                         + QString::number(day.month()).rightJustified(2, QLatin1Char('0'))
                         + QString::number(day.day()).rightJustified(2, QLatin1Char('0'));
    for (int n = 1; n <= 999; ++n) {
        const QString name = base + QLatin1Char('_') + QString::number(n) + QStringLiteral(".txt");
        if (!QFileInfo::exists(name))
            return name;
    }
    return {};
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString& why)
{
    QString error;
    if (vcl::WriteFileWhole(path, bytes, &error))
        return true;
    // The caller names the file itself: keep only the cause.
    const QString named = vcl::FileWriteError(path, QString());
    why = error.startsWith(named) ? error.mid(named.size()) : error;
    return false;
}

UpgradeRuns::UpgradeRuns(upgradeTool& tool, UpgradeView& view) : tool_(tool), view_(view) {}

void UpgradeRuns::Btn_UpgradeStartClick()
{
    if (running_)
        return;
    running_ = true;
    // Whatever the last run reached, this one starts from nothing: a run that fails early must
    // not leave the previous run's 100 % standing.
    view_.SetProgress(0);
    view_.SetStatusPanel(8, QString());
    view_.SetStatusPanel(9, QString());
    tool_.FileInfo.DelayBase = FwStrToInt(DelayText ? DelayText() : QString());
    const int link = LinkType ? LinkType() : 0;
    // The load knows what kind of image it read; the path edit may name it in any letter case.
    if (ImageIsBin && ImageIsBin() && BinProcedure) {
        if (link == LinkRs485) {
            RunBinUpgrade();
            running_ = false;
            return;
        }
        // Elsewhere the procedure only sets its parameters, and the link's run programs the image.
        if (BinProcedure() != 0)
            AppendLogLineRed(view_.UpgradePane(), ProcedureStopLine(tool_));
    }
    if (link == LinkRs485)
        RunHexUpgrade();
    else if (link == LinkWifi)
        RunWifiUpgrade();
    running_ = false;
}

void UpgradeRuns::Begin()
{
    view_.SetStartEnabled(false);
    AppendLogLineNow(view_.UpgradePane(), kBeginLine);
    start_ = Clock();
    AppendLogLineNow(view_.UpgradePane(), RunTimeLine(QStringLiteral("Start Time: "), start_));
}

void UpgradeRuns::End()
{
    const QTime end = Clock();
    AppendLogLineNow(view_.UpgradePane(), RunTimeLine(QStringLiteral("End Time: "), end));
    AppendLogLineNow(view_.UpgradePane(),
                     QStringLiteral("Total Time: ") + QString::number(RunTotalSeconds(start_, end)) + QStringLiteral(" S"));
}

void UpgradeRuns::RunHexUpgrade()
{
    if (tool_.FileInfo.Length10 < 1000 && tool_.FileInfo.Length20 < 1000) {
        vcl::MessageBox(QStringLiteral("Please Load Hex File First"));
        return;
    }
    if (!AnySelected || !AnySelected()) {
        vcl::MessageBox(QStringLiteral("Please Select least one inverter"));
        return;
    }
    Begin();
    AppendLogLineNow(view_.UpgradePane(), InvertersToProgramLine(tool_, false));
    FinishSerialRun(HexProcedures ? HexProcedures() : Outcome::Failed);
}

void UpgradeRuns::RunBinUpgrade()
{
    // A raw image is one run of its own on the bus, framed as every run is. When the procedure
    // fails, that is the run's outcome; when it went through, the inverters still ticked follow
    // in the same run.
    Begin();
    // The ticks of an earlier survey stay with a raw image: the log says whom the run is for.
    AppendLogLineNow(view_.UpgradePane(), InvertersToProgramLine(tool_, true));
    Outcome outcome = Outcome::Good;
    if (BinProcedure() != 0) {
        AppendLogLineRed(view_.UpgradePane(), ProcedureStopLine(tool_));
        outcome = Outcome::Failed;
    } else if (AnySelected && AnySelected()) {
        outcome = HexProcedures ? HexProcedures() : Outcome::Failed;
    }
    FinishSerialRun(outcome);
}

void UpgradeRuns::FinishSerialRun(Outcome outcome)
{
    if (ShowDeviceGrid)
        ShowDeviceGrid();
    const QString stopped = StoppedLine(outcome);
    End();
    // On the disk before the window says how the run ended: a crash or a power loss while the
    // window is up keeps the run's record.
    WriteLogFile();
    ShowResultAfter(stopped, outcome);
    view_.SetStartEnabled(false);
    if (ShowDeviceGrid)
        ShowDeviceGrid();
}

void UpgradeRuns::RunWifiUpgrade()
{
    Begin();
    int result = 1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = tool_.WifiUpgrade();
        if (result == 0 || (tool_.Link && tool_.Link->Stopped()))
            break;
        AppendLogLineNow(view_.UpgradePane(), QStringLiteral("Retry..."));
        vcl::Time().Sleep(2000);
    }
    if (result != 0 && tool_.Link && tool_.Link->Stopped())
        AppendLogLineRed(view_.UpgradePane(), ProcedureStopLine(tool_));
    const QString stopped = StoppedLine(result == 0 ? Outcome::Good : Outcome::Failed);
    End();
    WriteLogFile();
    ShowResultAfter(stopped, result == 0 ? Outcome::Good : Outcome::Failed);
    view_.SetStartEnabled(false);
}

QString UpgradeRuns::StoppedLine(Outcome outcome)
{
    // Close or a lost link ended the run: why goes into its log, in red. A run that reached its
    // end was not stopped by it.
    if (!tool_.Link || outcome == Outcome::Good || !tool_.Link->Stopped())
        return QString();
    if (tool_.Link->StopCause() == LinkStop::WindowClosed) {
        // The window is going: the link says it as the window goes, where it can still be read.
        AppendLogLineRed(view_.UpgradePane(), StoppedWorkMessage(LinkStop::WindowClosed, LinkWork::Programming, tool_.Link->Host()));
        return QString();
    }
    const QString stopped = tool_.Link->TakeStoppedMessage();
    if (!stopped.isEmpty())
        AppendLogLineRed(view_.UpgradePane(), stopped);
    return stopped;
}

void UpgradeRuns::ShowResultAfter(const QString& stopped, Outcome outcome)
{
    if (RunEnded)
        RunEnded();
    // Said before the result window, not after it has been closed.
    if (!stopped.isEmpty())
        vcl::MessageBox(stopped);
    if (ShowResult)
        ShowResult(outcome);
}

void UpgradeRuns::WriteLogFile()
{
    const QString folder = (ProgramFolder ? ProgramFolder() : QString()) + QStringLiteral("/UpgradeLog");
    QDir().mkpath(folder);
    const QString name = FreeUpgradeLogName(folder, Today());
    if (name.isEmpty())
        return;
    // Each file holds what happened since the last saved run: this run's load, survey and
    // programming, not the runs before it. A pane emptied meanwhile starts again from its top.
    LogPane& pane = view_.UpgradePane();
    if (logStart_ > pane.LineCount())
        logStart_ = 0;
    // A log that cannot be written is said where the engineer looks, with the file and the
    // reason, never lost silently.
    QString why = QStringLiteral("nothing to write");
    if (!LogText || !WriteWholeFile(name, LogText(logStart_), why))
        AppendLogLineRed(pane, QStringLiteral("Upgrade log not saved: ") + QDir::toNativeSeparators(name)
                                   + QStringLiteral(": ") + (why.isEmpty() ? QStringLiteral("write failed") : why));
    logStart_ = pane.LineCount();
}

UpgradeRuns::Outcome RunSerialProcedures(upgradeTool& tool)
{
    LogPane& log = tool.View->UpgradePane();
    HexInfo& info = tool.FileInfo;
    // A closed window stops the run: no further attempt, no pause before one.
    const auto stopped = [&tool] { return tool.Link && tool.Link->Stopped(); };
    // A procedure that Close or a lost link ended says so in the log, with the cause.
    const auto failed = [&] {
        AppendLogLineRed(log, QStringLiteral("Procedure Fail"));
        if (!stopped())
            return false;
        AppendLogLineRed(log, ProcedureStopLine(tool));
        return true;
    };
    bool good = true;
    for (int a = 0; a < 3; ++a) {
        info.BlockDelay = info.DelayBase + 20 * a;
        if (tool.BootProcedure() == 0)
            break;
        if (failed())
            return UpgradeRuns::Outcome::Failed;
        vcl::Time().Sleep(20000);
        good = a < 2;
    }
    for (int a = 0; good && a < 3; ++a) {
        info.BlockDelay = info.DelayBase + 20 * a;
        if (tool.V02Procedure() == 0)
            break;
        good = !failed() && a < 2;
    }
    for (int r = 0; good && r < 3; ++r) {
        info.BlockDelay = info.DelayBase + 20 * r;
        if (tool.V03Procedure() != 0) {
            AppendLogLineRed(log, ProcedureStopLine(tool));
            good = false;
            break;
        }
        if (!tool.SelectedStepFailed())
            break;
        good = r < 2 && !stopped();
    }
    if (!good || stopped())
        return UpgradeRuns::Outcome::Failed;
    // The inverters start their new firmware.
    for (int n = 0; n < 3; ++n) {
        vcl::Time().Sleep(5000);
        tool.View->Pump();
    }
    const int version = info.SwMajor * 100 + info.SwMinor;
    for (int i = 1; i <= 253; ++i)
        if (tool.InvSelected[static_cast<std::size_t>(i)] == 1 && tool.InvAddress[static_cast<std::size_t>(i)] == i
            && tool.CheckSoftwareVersion(i, version, info.Processor) != 0)
            return UpgradeRuns::Outcome::Uncertain;
    return UpgradeRuns::Outcome::Good;
}
