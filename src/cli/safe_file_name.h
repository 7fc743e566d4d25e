#pragma once

#include <string>

// A song title made into a file name that every common file system takes:
// no folder separators, control characters or characters Windows refuses,
// no dots or spaces at the ends, at most `maxBytes` (cut between UTF-8
// characters). Empty when nothing is left.
std::string SafeFileName(const std::string& title, std::size_t maxBytes = 100);

// "07 Title.wav" for song 7 of up to 99, "007.wav" for an untitled song 7 of 120.
std::string NumberedFileName(int number, int count, const std::string& title, const std::string& extension);
