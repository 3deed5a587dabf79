// The one rule by which every subcommand picks a program from what the user typed:
// a slot number below the program count; else the name matched exactly; else the one
// name that matches when case is ignored. An empty text, a number past the bank, no match
// or several case-insensitive matches are errors that list what the user can give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The program's index, or −1 with `error` set.
int32_t choose_program(const std::vector<std::string>& names, const std::string& text, std::string& error);
