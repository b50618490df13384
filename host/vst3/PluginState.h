#pragma once

#include <cstdint>
#include <string>

namespace tarnel::host {

// The state blob of a plug-in stage (little-endian):
//   "TNPK-VST3-STATE1" | u64 componentSize | component state | u64 controllerSize | controller state
extern const char kStateMagic[16];

// Appends the value's eight bytes, least significant first.
void appendU64LE(std::string& bytes, std::uint64_t value);

// Reads eight bytes at pos, least significant first, and advances pos by 8; false (pos
// unchanged) when fewer than eight bytes remain.
bool readU64LE(const std::string& bytes, std::size_t& pos, std::uint64_t& value);

} // namespace tarnel::host
