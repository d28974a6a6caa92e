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

// How many registers the read of a run asks for at least (a lone register goes with a neighbour).
int Words(const Run& run) { return run.count == 1 ? 2 : run.count; }

// One way of reading a run: from register first, words registers.
struct Shape {
    int first = 0;
    int words = 0;
};

// The ways of reading a run, in the order they are tried while the inverter refuses them. The
// first never has the length of the read just before (last): a lone register goes with the one
// or two above it, or the ones around or below it; a run of that length takes the register
// above or below it as well. Only when the inverter refuses all of those, the other length.
std::vector<Shape> Shapes(const Run& run, int last)
{
    std::vector<Shape> shapes;
    auto add = [&](int first, int words) {
        if (first >= 1 && first + words - 1 <= kLastRegister)
            shapes.push_back({first, words});
    };
    if (run.count == 1) {
        const int words = last == 2 ? 3 : 2;
        for (int w : {words, 5 - words})
            for (int below = 0; below < w; ++below)
                add(run.first - below, w);
    } else if (run.count == last) {
        add(run.first, run.count + 1);
        add(run.first - 1, run.count + 1);
        add(run.first, run.count);
    } else {
        add(run.first, run.count);
    }
    return shapes;
}

} // namespace

bool ReadInBlocks(Modbus& link, const std::vector<int>& registersIn, std::map<int, std::uint16_t>& values,
                  const std::function<void(int, int)>& progress, int* lastWords)
{
    std::vector<int> registers;
    for (int r : registersIn)
        if (r >= 1 && r <= kLastRegister)
            registers.push_back(r);
    std::sort(registers.begin(), registers.end());
    registers.erase(std::unique(registers.begin(), registers.end()), registers.end());
    // A run leaves room for one register more, so that its read can differ in length from the
    // one before it.
    std::vector<Run> runs;
    for (int r : registers) {
        if (!runs.empty() && runs.back().first + runs.back().count == r && runs.back().count < kBlockWords - 1)
            ++runs.back().count;
        else
            runs.push_back({r, 1});
    }
    // Runs of different lengths one after another where the runs allow it: fewer reads then
    // take a register more than their run.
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
    int last = lastWords ? *lastWords : 0;
    for (const Run& run : order) {
        std::map<int, std::uint16_t> block;
        for (const Shape& shape : Shapes(run, last)) {
            if (link.Request(shape.first, shape.words, 3) != 0)
                return false;
            last = shape.words;
            if (lastWords)
                *lastWords = last;
            if (TakeBlock(link, shape.first, shape.words, block) || !Refused(link))
                break;
        }
        for (int r = run.first; r < run.first + run.count; ++r)
            if (const auto it = block.find(r); it != block.end())
                values[r] = it->second;
        if (link.Stopped())
            return false;
        done += run.count;
        if (progress)
            progress(done, total);
    }
    return true;
}

} // namespace files
