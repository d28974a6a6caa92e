#include "files/BlockCheck.h"

#include "link/Modbus.h"

#include <algorithm>

namespace files {

namespace {

// Registers are counted from 1, as the program names them: the last one is wire address 65535.
constexpr int kLastRegister = 65536;

struct Run {
    int first = 0;    // the first register of the run
    int count = 0;    // registers of the run
};

// The words of an accepted function-3 answer of `words` registers, into values from `first`.
bool TakeBlock(const Modbus& link, int first, int words, std::map<int, std::uint16_t>& values)
{
    if (link.ReplyOk != 1 || link.Reply[1] != 3 || link.Reply[2] != 2 * words || link.ReplyLength != 2 * words + 5)
        return false;
    for (int i = 0; i < words; ++i)
        values[first + i] = static_cast<std::uint16_t>(link.Reply[3 + 2 * i] << 8 | link.Reply[4 + 2 * i]);
    return true;
}

// Whether the last reply was an exception: the inverter refuses those registers.
bool Refused(const Modbus& link)
{
    return link.ReplyOk == 1 && (link.Reply[1] & 0x80) != 0;
}

// How many registers the read of a run asks for (a lone register goes with a neighbour).
int Words(const Run& run) { return run.count == 1 ? 2 : run.count; }

} // namespace

bool ReadInBlocks(Modbus& link, const std::vector<int>& registersIn, std::map<int, std::uint16_t>& values,
                  const std::function<void(int, int)>& progress)
{
    std::vector<int> registers;
    for (int r : registersIn)
        if (r >= 1 && r <= kLastRegister)
            registers.push_back(r);
    std::sort(registers.begin(), registers.end());
    registers.erase(std::unique(registers.begin(), registers.end()), registers.end());
    std::vector<Run> runs;
    for (int r : registers) {
        if (!runs.empty() && runs.back().first + runs.back().count == r && runs.back().count < kBlockWords)
            ++runs.back().count;
        else
            runs.push_back({r, 1});
    }
    // Two reads in a row of the same length only where no other run is left.
    std::vector<Run> order;
    while (!runs.empty()) {
        auto next = runs.begin();
        if (!order.empty())
            next = std::find_if(runs.begin(), runs.end(), [&](const Run& r) { return Words(r) != Words(order.back()); });
        if (next == runs.end())
            next = runs.begin();
        order.push_back(*next);
        runs.erase(next);
    }
    const int total = static_cast<int>(registers.size());
    int done = 0;
    for (const Run& run : order) {
        if (run.count > 1) {
            if (link.Request(run.first, run.count, 3) != 0)
                return false;
            TakeBlock(link, run.first, run.count, values);
        } else {
            // With the register above; with the one below when the inverter refuses the pair.
            std::map<int, std::uint16_t> pair;
            bool taken = false, refused = true;
            for (int first : {run.first, run.first - 1}) {
                if (!refused || first < 1 || first + 1 > kLastRegister)
                    continue;
                if (link.Request(first, 2, 3) != 0)
                    return false;
                taken = TakeBlock(link, first, 2, pair);
                refused = !taken && Refused(link);
                if (taken)
                    break;
            }
            if (taken)
                values[run.first] = pair[run.first];
        }
        if (link.Stopped())
            return false;
        done += run.count;
        if (progress)
            progress(done, total);
    }
    return true;
}

} // namespace files
