// The register dump: every register of the list "profile/ConfigModel.csv" read from one
// inverter and written, with its present value, into "ConfigLog/Config_ID<n>.csv".
#pragma once

#include <QString>

#include <utility>

class Modbus;

namespace files {

// The folder "ConfigLog" of the program folder.
QString ConfigLogFolder();
// The register list the dump reads.
QString ConfigModelPath();

// The dump path of a slave ID; creates "ConfigLog" when it is missing. Returns 0.
int ConfigLogFileName(QString& path, int slaveId);

// Dumps the inverter the link addresses now: one line "name,address,value" for each row of the
// register list that names a register (1..65535), "Error" for a value whose reply was not an
// accepted function-3 reply of one register; a row that names no register is copied as it stands
// (its first three fields). Rows without any field are skipped. Every register is read before
// the file is written, whole (vcl::WriteFileWhole), so an earlier dump stays on any failure.
// 0 when every listed register was read and the file written. 1 otherwise:
// - the list is missing ("Error-No Config Model") or the link failed: nothing written, no text;
// - no listed register could be read: nothing written, "ID <n> was not dumped: no register could
//   be read"; when registers were read but none could be confirmed, "ID <n> was not dumped: read,
//   not confirmed: ID <n> did not answer its check" (or "...: its check read other values");
// - some registers could not be read: "Error-Read Address(<address>)" for each, then, when an
//   earlier dump without "Error" exists, it stays: "<k> register(s) could not be read: the earlier
//   <path> is kept"; otherwise the dump is written: "<k> register(s) could not be read: <path>
//   holds "Error" for them"; when some of them were read but never confirmed, "<k> register(s)
//   could not be read or confirmed (<m> read, not confirmed)" stands in place of the count;
// - the file could not be written: the earlier one stays, "Unable to write to <path>: <cause>".
// The texts are in the language of the link's host; they go to *problem when given, else into a
// message box. Status panel 2 shows how far the dump came.
// After the last row the inverter answers a fence, then every row read is confirmed by a read of
// several registers at once (files/BlockCheck.h); a row that read gives another value, whose
// read is refused or not answered, or that was never answered, is read again on its own, each
// read followed by a fence (a few rounds), and kept only when a read whose fence is answered first
// gives the value the read before gave; one never so confirmed is "Error". *rowsRead, when given:
// how many of the listed registers the file written holds a value for, and how many were listed
// ({0, 0} when no file was written).
int DumpConfigModel(const QString& path, Modbus& link, QString* problem = nullptr,
                    std::pair<int, int>* rowsRead = nullptr);

} // namespace files
