// The reads that confirm the rows a dump or an upload keeps. A device that answers about one wait
// late, or sends an answer twice, can hand a one-register read the answer to another one-register
// read, and the shift may close again before any check at the end: nothing on the line shows it.
// A read of several registers at once has an answer of another length, which no single read's
// answer can stand for: the rows are read again that way, one read per run of contiguous
// registers, and a row is kept only when that read gives its value.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class Modbus;

namespace files {

// The most registers one confirming read asks for: its answer (5 + 2 x 64 bytes) comes within
// the reply wait even at 4800 bit/s.
constexpr int kBlockWords = 64;

// Reads the holding registers (each 1..65536, as the program counts them; repeats and order do
// not matter) with function 3 in blocks: each run of contiguous registers (at most kBlockWords)
// in one read; a register with no listed neighbour together with the register above it, or,
// when the inverter refuses that one, the one below it. Consecutive reads are given different lengths where the runs allow it,
// so that a copy of one block's answer does not fit the next. values gets each register of an
// answered block; a register whose block was refused or not answered is left out. progress,
// when given, is told the registers done so far and their count. False when the link failed or
// was stopped.
bool ReadInBlocks(Modbus& link, const std::vector<int>& registers, std::map<int, std::uint16_t>& values,
                  const std::function<void(int done, int total)>& progress = {});

} // namespace files
