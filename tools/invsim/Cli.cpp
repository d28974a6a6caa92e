/*
 * Command-line helpers for the simulator: a help text, strict number parsing, splitting of
 * ID:REG=VALUE arguments, an argv walk that calls back for each option, register and demo options
 * applied through a caller-supplied inverter accessor, timestamped log lines, and stop-signal
 * handling. The option handlers return 0 for an option they do not know, so a caller can try
 * several handlers in turn. BlockStopSignals must run before any serving thread starts, and
 * AnnounceAndWait then takes the stop signal on the calling thread.
 */
#include "tools/invsim/Cli.h"
#include "tools/invsim/Stx.h"

#include "tools/invsim/Demo.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace invsim::cli {

// Prints the reason and the full help to stderr, then returns 2, which ForEachOption passes back
// when a value is missing. The text is a printf format, so %% prints a single percent sign.
int Usage(const std::string& why)
{
    std::fprintf(stderr, "invsim: %s\n"
                 "usage: invsim serial --id ID[@RATE] [--id ...] [--set ID:REG=VALUE ...] [--coil ID:REG=0|1 ...]\n"
                 "       [--holding ID:REG=VALUE ...] [--input ID:REG=VALUE ...] [--page ID:PAGE=W1,W2,...]\n"
                 "       [--fault ID:FAULT ...] [--log] [--demo ID ...] [--talvera ID ...]\n"
                 "       [--storage ID ...] [--meter ID] [--product-id PID]\n"
                 "       [--refuse ID:REG=VALUE ...]\n"
                 "       invsim tcp PORT [--id ID] [--set ID:REG=VALUE ...] [--holding ID:REG=VALUE ...]\n"
                 "       [--input ID:REG=VALUE ...] [--coil ID:REG=0|1 ...] [--fault ID:FAULT ...] [--demo ID]\n"
                 "       [--product-id PID] [--log]\n"
                 "       invsim radio --id ID [--id ...] [--set ID:REG=VALUE ...] [--holding ...] [--input ...]\n"
                 "       [--coil ...] [--fault ID:FAULT ...] [--listen ID:HZ] [--signal ID:RSSI:SNR]\n"
                 "       [--reply-delay MS] [--no-tune] [--demo ID] [--log]\n"
                 "--refuse ID:REG=VALUE (every command): a write of VALUE to holding register REG is\n"
                 "  acknowledged, but the register keeps its old value\n"
                 "FAULT, each optionally followed by @REG (only requests for that register, e.g.\n"
                 "  exception:2@40963), %%N (now and then: every Nth request, e.g. delay:450%%3) and\n"
                 "  /TIMES (the replies it spoils, e.g. crc/3):\n"
                 "  silence          no reply at all\n"
                 "  crc              the reply with a spoilt CRC\n"
                 "  short[:N]        N data bytes (default 2) left out, CRC correct for the rest\n"
                 "  split[:N[:MS]]   the first N bytes (default half), a pause of MS (default 20), the rest\n"
                 "  delay:MS[:MAX]   the reply after MS milliseconds (with MAX: after a time drawn at random\n"
                 "                   between MS and MAX, e.g. delay:0:2500)\n"
                 "  otherid:ID       the reply from another slave ID\n"
                 "  otherfirst:ID[:MS] a whole reply from slave ID at once (another device's late answer),\n"
                 "                   then the inverter's own MS later (default 1500)\n"
                 "  flood[:N]        N bytes of noise (default 10000) in place of the reply\n"
                 "  exception[:CODE] an exception reply (default code 4)\n"
                 "  hangup           the simulator closes its end of the line\n"
                 "  late[:MS]        the reply MS (default 15) after the program stopped waiting for it\n"
                 "                   (serial: before its next request); radio: late[:N], the reply N windows\n"
                 "                   later (default 1), heard only when the adapter is tuned where it went\n"
                 "  otherfc[:FC]     the reply with another function code (default 4 for 3, else 3)\n"
                 "  repeat[:MS[:MAX]] the reply, and the same reply sent once more MS after it went out\n"
                 "                   (default 1500; with MAX at random between): on the radio heard if the\n"
                 "                   adapter then listens there; on the serial bus the inverter takes its\n"
                 "                   next request only after the copy (e.g. repeat:800%%3 delay:100);\n"
                 "                   (tcp) the module answers on meanwhile, the copy goes out at its time\n"
                 "                   (e.g. repeat:0:3000)\n"
                 "  twice[:MS[:MAX]] the reply after MS (default 160; with MAX at random between), and the\n"
                 "                   same reply once more as long after it; the next request is taken only\n"
                 "                   after the copy (e.g. twice:140:180%%5 delay:140:180); (tcp) the module\n"
                 "                   answers on meanwhile, the copy goes out at its time (twice:100:1500)\n"
                 "  busy             (serial) the reply, and a copy of it 9 ms into the wait of the next\n"
                 "                   request, which the inverter then works on: the request after it is\n"
                 "                   ignored, and the answer to the one before goes out 9 ms into its wait\n"
                 "                   (e.g. busy@33558/1)\n"
                 "  previous         (serial) the inverter's previous answer in place of its own (it still\n"
                 "                   does what was asked; e.g. previous%%2: every second answer repeats)\n"
                 "  stale            (serial) the inverter's last answer of the same length in place of\n"
                 "                   its own (an answer out of order; e.g. stale@33534%%2/1)\n"
                 "  elsewhere[:N]    a read of several registers answered with the values of the registers\n"
                 "                   N above (default 100, e.g. elsewhere:3000); a read of one as asked\n"
                 "  babble[:MS]      (tcp only) noise without pause in place of the reply, for MS\n"
                 "                   (default 3000)\n"
                 "  refuse[:MS]      (tcp only) the module drops the connection and refuses new ones\n"
                 "                   for MS (default 1000)\n"
                 "What a device does with every request (no %%N or /TIMES; added beside the faults):\n"
                 "  idfirst          (serial) the boot loader's product-ID request is answered at once,\n"
                 "                   ahead of a data reply still on its way (e.g. idfirst with delay:1800%%2)\n"
                 "  noid             (serial) the product-ID request is never answered (the scan does not\n"
                 "                   find it; a found list from elsewhere may still name it)\n"
                 "  bridge           (tcp only) the module hands what its inverter says to the newest open\n"
                 "                   connection, so a late reply reaches the connection made after its own\n"
                 "                   (without it: to the connection that asked)\n"
                 "  oneshot          (tcp only) the module ends each connection once it has answered on it\n"
                 "  echo[:N]         (serial; also --fault echo without ID) the line's RS-485 adapter sends\n"
                 "                   back every byte the program writes, at once, ahead of any answer;\n"
                 "                   with N, only every Nth request it hears (echo:3: every third)\n"
                 "  glitch[:BYTE]    the line puts one byte of noise (default 0) 0 to 5 ms after every reply\n"
                 "                   and every echo (tcp: 2 to 5 ms after every answer; radio: behind every\n"
                 "                   answer, in its line)\n",
                 why.c_str());
    return 2;
}

// Accepts the whole string only as strtol reads it in base 0, so 0x1F is hex and a leading 0 means
// octal (010 is 8). No trailing characters, no range error, and lo <= v <= hi are all required.
// The empty check is needed because strtol returns 0 for an empty string with end at the
// terminator, which would otherwise pass.
bool Number(const std::string& s, long lo, long hi, long& v)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    // errno is cleared first because strtol sets it only on a range error.
    errno = 0;
    v = std::strtol(s.c_str(), &end, 0);
    return !errno && !*end && v >= lo && v <= hi;
}

// strtoull would wrap a negative number to a huge value, so a leading minus is refused before
// reading; any value up to 0xFFFFFFFF is accepted.
bool ProductId(const std::string& s, std::uint32_t& pid)
{
    if (s.empty() || s[0] == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
    if (errno || *end != '\0' || v > 0xFFFFFFFFull)
        return false;
    pid = static_cast<std::uint32_t>(v);
    return true;
}

// Splits at the first colon and checks the part before it as an ID in 1..maxId: 3:40001=7 gives id
// 3 and rest 40001=7.
bool IdAndRest(const std::string& arg, long maxId, int& id, std::string& rest)
{
    const auto colon = arg.find(':');
    long v = 0;
    if (colon == std::string::npos || !Number(arg.substr(0, colon), 1, maxId, v))
        return false;
    id = static_cast<int>(v);
    rest = arg.substr(colon + 1);
    return true;
}

// Register must be in 1..65536 and value in 0..maxValue; 2:40963=0x10 gives id 2, reg 40963 and
// value 16. Outputs may be partly written when false is returned.
bool Assignment(const std::string& arg, long maxId, long maxValue, int& id, int& reg, long& value)
{
    std::string rest;
    if (!IdAndRest(arg, maxId, id, rest))
        return false;
    const auto eq = rest.find('=');
    long r = 0;
    if (eq == std::string::npos || !Number(rest.substr(0, eq), 1, 65536, r) ||
        !Number(rest.substr(eq + 1), 0, maxValue, value))
        return false;
    reg = static_cast<int>(r);
    return true;
}

// An option listed in flags takes no value and its callback gets an empty string; any other option
// consumes the next argument. A trailing option without a value ends the walk with Usage's code 2,
// and any nonzero code from the callback stops the walk and is returned.
int ForEachOption(int argc, char** argv, int first, const std::vector<std::string>& flags,
                  const std::function<int(const std::string& opt, const std::string& value)>& option)
{
    for (int i = first; i < argc; ++i) {
        const std::string opt = argv[i];
        bool flag = false;
        for (const auto& f : flags)
            flag = flag || opt == f;
        if (!flag && i + 1 >= argc)
            return Usage("missing value after " + opt);
        const int code = option(opt, flag ? std::string() : std::string(argv[++i]));
        if (code != 0)
            return code;
    }
    return 0;
}

// Returns 1 when applied, -1 for a malformed argument or when with reports failure, and 0 when opt
// is not one of these options.
int RegisterOption(const std::string& opt, const std::string& arg, long maxId, const WithInverter& with)
{
    int id = 0, reg = 0;
    long value = 0;
    if (opt == "--set" || opt == "--holding" || opt == "--input") {
        if (!Assignment(arg, maxId, 0xFFFF, id, reg, value))
            return -1;
        const auto v = static_cast<std::uint16_t>(value);
        // --set answers function codes 3 and 4 alike.
        return with(id, [&](Inverter& inv) {
            if (opt != "--input")
                inv.SetHolding(reg, v);
            if (opt != "--holding")
                inv.SetInput(reg, v);
        }) ? 1 : -1;
    }
    if (opt == "--refuse") {
        if (!Assignment(arg, maxId, 0xFFFF, id, reg, value))
            return -1;
        return with(id, [&](Inverter& inv) { inv.RefuseWrite(reg, static_cast<std::uint16_t>(value)); }) ? 1 : -1;
    }
    if (opt == "--coil") {
        // A maxValue of 1 limits coil values to 0 or 1.
        if (!Assignment(arg, maxId, 1, id, reg, value))
            return -1;
        return with(id, [&](Inverter& inv) { inv.SetCoil(reg, value == 1); }) ? 1 : -1;
    }
    // --demo and --talvera take a bare ID in 1..maxId with no colon.
    if (opt == "--demo") {
        long v = 0;
        if (!Number(arg, 1, maxId, v))
            return -1;
        return with(static_cast<int>(v), [](Inverter& inv) { LoadDemoInverter(inv); }) ? 1 : -1;
    }
    if (opt == "--talvera") {
        long v = 0;
        if (!Number(arg, 1, maxId, v))
            return -1;
        return with(static_cast<int>(v), [](Inverter& inv) { LoadDemoTalvera(inv.Talvera()); }) ? 1 : -1;
    }
    return 0;
}

// Splits microseconds into seconds and a six-digit zero-padded fraction, so 1234567 prints as
// 1.234567. The flush makes each line appear at once when stdout is a pipe.
void PrintLogLine(const char* what, std::int64_t timeUs, const std::string& body)
{
    std::printf("%s %lld.%06lld %s\n", what, static_cast<long long>(timeUs / 1000000),
                static_cast<long long>(timeUs % 1000000), body.c_str());
    std::fflush(stdout);
}

namespace {

// Both signal helpers build this same set, so the signals blocked are exactly the ones waited for.
sigset_t StopSignals()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    return stop;
}

} // namespace

void BlockStopSignals()
{
    // Signals are taken by sigwait, never by a serving thread.
    const sigset_t stop = StopSignals();
    // pthread_sigmask changes only the calling thread, but threads created later inherit the mask,
    // so this must run before any serving thread starts.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
}

// On failure, prints the error and returns 1 without waiting. Otherwise it prints firstLine,
// flushed so a parent reading stdout sees it, then blocks until a stop signal arrives and returns
// 0. sigwait only receives signals that are blocked, so BlockStopSignals must have run first.
int AnnounceAndWait(bool started, const std::string& error, const std::string& firstLine)
{
    if (!started) {
        std::fprintf(stderr, "invsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", firstLine.c_str());
    std::fflush(stdout);
    const sigset_t stop = StopSignals();
    int sig = 0;
    // The signal number is not used: INT, TERM and HUP all end the wait the same way.
    sigwait(&stop, &sig);
    return 0;
}

} // namespace invsim::cli
