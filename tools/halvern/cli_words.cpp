/*
 * Parses option values and turns every outcome of the command line into a message and an exit
 * status. fail and usage_error print first and then throw CLI::RuntimeError, which leaves the
 * subcommand's callback and reaches run_command_line, where it becomes the status without a second
 * message. The parse functions end in usage_error on bad text, so a value they return is within
 * its range.
 */
#include "cli_words.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <CLI/CLI.hpp>

namespace {

std::string range(double low, double high) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g to %g", low, high);
  return buf;
}

// A decimal number with nothing after it; false for anything else.
bool whole_text_number(const std::string& text, double& value) {
  // strtod would skip leading white space, and for empty text its end would equal the start and
  // look like success, so both are refused beforehand.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  // Three checks: errno catches overflow as in "1e999", the end pointer catches trailing text as
  // in "12x", and isfinite catches "inf" and "nan", which strtod accepts.
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

std::string subcommand_list(const CLI::App& app) {
  std::string list;
  // The empty filter asks for every defined subcommand; a call without an argument gives only
  // those found on the command line.
  for (const CLI::App* sub : app.get_subcommands({}))
    list += (list.empty() ? "" : ", ") + sub->get_name();
  return list;
}

// The first argument the parser could not place, in words a user can act on.
std::string unexpected(const CLI::App& app, const std::vector<std::string>& extras) {
  const std::string& first = extras.front();
  // A lone "-" has size 1 and is therefore treated as an argument, not as an option.
  if (first.size() > 1 && first[0] == '-') return "unknown option " + first + " (halvern --help lists the options)";
  return "unknown subcommand \"" + first + "\" (the subcommands are " + subcommand_list(app) + ")";
}

}  // namespace

void fail(const std::string& message) {
  std::fprintf(stderr, "halvern: %s\n", message.c_str());
  throw CLI::RuntimeError(kExitFailed);
}

void usage_error(const std::string& message) {
  std::fprintf(stderr, "halvern: %s\n", message.c_str());
  throw CLI::RuntimeError(kExitUsage);
}

// remaining() has something to report only when the command allows extras; otherwise the parser
// throws its own error first. Only the first leftover is named.
void reject_extras(const CLI::App& cmd) {
  std::vector<std::string> extras = cmd.remaining();
  if (extras.empty()) return;
  const std::string& first = extras.front();
  if (first.size() > 1 && first[0] == '-')
    usage_error("unknown option " + first + " for " + cmd.get_name() + " (halvern " + cmd.get_name() +
                " --help lists its options)");
  usage_error("unexpected argument \"" + first + "\" for " + cmd.get_name());
}

int parse_rate(const std::string& option, const std::string& text, int low, int high) {
  std::string number = text;
  double factor = 1.0;
  if (!number.empty() && (number.back() == 'k' || number.back() == 'K')) {
    number.pop_back();
    factor = 1000.0;
  }
  double value = 0;
  if (!whole_text_number(number, value))
    usage_error(option + " takes a sample rate in Hz such as 44100, 44.1k or 48k, not \"" + text + "\"");
  // For "44.1k" the k is removed and 44.1 * 1000 gives 44100. Plain "44.1" keeps the factor 1 and
  // is refused below as not whole.
  value *= factor;
  if (value != std::floor(value))
    usage_error(option + " " + text + " is not a whole number of Hz");
  // The range is checked on the double, before the cast, because converting a value that does not
  // fit an int is undefined.
  if (value < low || value > high)
    usage_error(option + " " + text + " is out of range: give " + std::to_string(low) + " to " + std::to_string(high) + " Hz");
  return static_cast<int>(value);
}

// The text goes through strtod, so "1e3" is accepted as 1000, while "12.5" fails the floor test.
int parse_int(const std::string& option, const std::string& text, int low, int high) {
  double value = 0;
  if (!whole_text_number(text, value) || value != std::floor(value))
    usage_error(option + " takes a whole number, not \"" + text + "\"");
  if (value < low || value > high) usage_error(option + " " + text + " is out of range: give " + range(low, high));
  return static_cast<int>(value);
}

double parse_real(const std::string& option, const std::string& text, double low, double high) {
  double value = 0;
  if (!whole_text_number(text, value)) usage_error(option + " takes a number, not \"" + text + "\"");
  if (value < low || value > high) usage_error(option + " " + text + " is out of range: give " + range(low, high));
  return value;
}

// Works on the options that exist now, so it must be called after the last add_option. Flags,
// whose type size is 0, and options taking several values keep their policy.
void last_value_wins(CLI::App& cmd) {
  for (CLI::Option* opt : cmd.get_options())
    if (opt->get_expected_max() == 1 && opt->get_type_size() > 0) opt->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

int run_command_line(CLI::App& app, int argc, char** argv) {
  try {
    // Subcommand callbacks run inside parse, so their errors arrive here too. The handlers go from
    // special to general: ParseError is the base of the others and must stay last.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << app.version() << '\n';
    return 0;
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();  // the message has been printed where the failure was found
  } catch (const CLI::ExtrasError&) {
    std::fprintf(stderr, "halvern: %s\n", unexpected(app, app.remaining()).c_str());
    return kExitUsage;
  } catch (const CLI::ArgumentMismatch& e) {
    std::string what = e.what();
    // The library's text starts with the option's name and a colon, so the part before the colon
    // is the name alone.
    std::fprintf(stderr, "halvern: %s needs a value\n", what.substr(0, what.find(':')).c_str());
    return kExitUsage;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    if (!what.empty()) what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
    std::fprintf(stderr, "halvern: %s\n", what.c_str());
    return kExitUsage;
  }
  if (app.get_subcommands().empty()) {
    std::fprintf(stderr, "halvern: give a subcommand: %s (halvern --help tells more)\n", subcommand_list(app).c_str());
    return kExitUsage;
  }
  return 0;
}
