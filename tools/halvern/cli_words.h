// How halvern speaks on its command line: every message on stderr starts with "halvern: ",
// and the exit status is 0 on success, 1 when a render or a file failed, 2 when the
// command line itself is wrong. Option values are parsed here, in the tool's own words,
// rather than by the parsing library, whose texts name its own types.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Prints "halvern: MESSAGE" and ends the subcommand with status 1 or 2.
[[noreturn]] void fail(const std::string& message);
[[noreturn]] void usage_error(const std::string& message);

// Refuses what the subcommand did not recognise: an unknown option, or a stray argument.
void reject_extras(const CLI::App& cmd);

// "44100", "44.1k", "48k" (any case) as a whole number of Hz in [low, high]; usage error otherwise.
int parse_rate(const std::string& option, const std::string& text, int low, int high);
// A whole number in [low, high].
int parse_int(const std::string& option, const std::string& text, int low, int high);
// A decimal number in [low, high].
double parse_real(const std::string& option, const std::string& text, double low, double high);

// An option given twice takes its last value, as in most Unix tools.
void last_value_wins(CLI::App& cmd);

// Runs the command line; returns the exit status.
int run_command_line(CLI::App& app, int argc, char** argv);
