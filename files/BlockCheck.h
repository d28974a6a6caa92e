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

// The most registers one confirming read asks for (a run and one neighbour): its answer
// (5 + 2 x 64 bytes) comes within the reply wait even at 4800 bit/s.
constexpr int kBlockWords = 64;

// Reads the holding registers (each 1..65536, as the program counts them; repeats and order do
// not matter) with function 3 in blocks: each run of contiguous registers in one read; a lone
// register together with a neighbour or two. No read has the length of the read just before it
// (lastWords, when given: the length of the caller's confirming read before this call, and
// after it the length of the last read made), so that a copy of one block's answer never fits
// the next: a lone register is read with one or two neighbours by turns, and a run as long as
// the read before it with the register above it (or below it, when the inverter refuses that).
// values gets each register of an answered block; a register whose block was refused or not
// answered is left out. progress, when given, is told the registers done so far and their
// count. False when the link failed or was stopped.
bool ReadInBlocks(Modbus& link, const std::vector<int>& registers, std::map<int, std::uint16_t>& values,
                  const std::function<void(int done, int total)>& progress = {}, int* lastWords = nullptr);

} // namespace files
