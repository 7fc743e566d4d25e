#pragma once

#include <string_view>

// The order a folder's files play in, as a file manager shows them: a run of
// digits compares by its value ("2 x.nsf" before "10 y.nsf"), letters A-Z
// compare without case, everything else by its byte. Names that are equal
// so ("a01", "a1"; "A", "a") fall back to plain byte order, so the order is
// total and the same on every machine.
bool NameLess(std::string_view a, std::string_view b);
