#pragma once

#include <cstdint>
#include <span>

#include "core/nsf_file.h"

// Reads an NSFe file (the "NSFE" magic, then chunks up to "NEND") into the
// load state a plain NSF gives: INFO and BANK become the header fields, DATA
// the program data, the other known chunks the metadata. Missing or repeated
// INFO or DATA, an unknown chunk whose id begins with a capital letter, or
// chunks that do not add up make the file Malformed.
NsfReadResult ReadNsfeFile(std::span<const std::uint8_t> bytes);
