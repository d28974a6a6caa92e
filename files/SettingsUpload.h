// The settings upload: a file of rows "name,register,value" (in practice an edited register
// dump) applied to every inverter found. Row by row and, within a row, inverter by inverter:
// read the register, write the value where it differs, read it back; the first value an
// inverter does not keep stops the upload with a message.
#pragma once

#include "common/Myfunc.h"

#include <QString>
#include <functional>

class Modbus;
class WalkReport;

namespace files {

// Makes entry k (1..count) of the found-ID list the inverter the link addresses.
using SelectEntry = std::function<void(int k)>;

// Applies the file to the inverters of found (entry 0 the count, 1.. the IDs, 256.. their rate
// codes). A value field that is not a number refuses the whole file before anything is sent;
// so does a file that cannot be read. A read that is not an accepted function-3 reply stops the
// upload with a message naming the ID and register. A bit check ("b" then the descriptor) that
// fails changes only the tested bit. Once the walk is through, each inverter answers a fence, and
// every row it took (written and read back, or found holding its value) is confirmed by a read of
// several registers at once (files/BlockCheck.h): a row that read shows otherwise is written and
// read so again; a row whose read was refused or not answered is read on its own, followed by a
// fence, and taken when that fence is answered first and the row holds the file's value as at
// such a read before (up to three rounds). "Done" only when every row of every inverter was so
// confirmed. The messages are in the language of the link's host.
// 0 every row applied and confirmed; 1 refused, rejected, stopped, not confirmed everywhere or
// the link failed (no message for that).
// select defaults to the link's slave ID and the entry's rate code. report, when given, gets
// what the walk did once it has begun: the inverter it stopped at, and each row of each inverter
// counted once by what became of it ("3 of 40 rows"): written and confirmed; already held and
// confirmed; refused (with the exception's code); read back otherwise; written or already held
// but not confirmed; no answer (a write that went out unanswered may still be held); not reached.
// A write refused with an exception is told naming the inverter and the code, not as a value out
// of the file's range.
int UploadSettingFile(Modbus& link, const int (&found)[FoundIdListSize], const QString& fileName,
                      const SelectEntry& select = {}, WalkReport* report = nullptr);

} // namespace files
