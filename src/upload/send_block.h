// Sending one command with program data: the tokens of write_bin_block, in
// its order (code after the acknowledged preamble, address, length, data),
// with the data given as bytes. Each data byte goes out in its own write, as
// the file's bytes do, and is counted on the progress line. Like
// write_bin_block it goes on with the bytes when the preamble got no answer;
// a wrong answer ends the run. Returns when the bytes after the preamble have
// crossed the line (line_drain.h), so that the next wait for the board starts
// when the board can answer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "link/qor_serial.h"
#include "sys/env.h"
#include "upload/progress.h"

namespace qor {

void send_block(QORSerial& link, std::string_view code, std::span<const std::uint8_t> address,
                std::span<const std::uint8_t> length, std::span<const std::uint8_t> data,
                Progress& progress, Env& env);

}  // namespace qor
