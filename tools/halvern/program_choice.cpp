/*
 * Turns what the user typed into a program index, or −1 with a message that says what to give
 * instead. Three rules are tried in order: a slot number, an exact name, then a name ignoring
 * case, which must match one program only.
 */
#include "program_choice.h"

#include <cctype>

namespace {

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // tolower is undefined for a negative char, hence the casts; the comparison goes byte by byte.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string quoted_list(const std::vector<std::string>& names, const std::vector<size_t>& which) {
  std::string list;
  for (size_t i : which) list += (list.empty() ? "" : ", ") + std::to_string(i) + " \"" + names[i] + "\"";
  return list;
}

std::string range_text(size_t count) {
  // Zero is handled apart because count - 1 would wrap around.
  return count == 0 ? "the plug-in has no programs"
                    : "give a slot number 0 to " + std::to_string(count - 1) + " or a name (halvern programs lists them)";
}

}  // namespace

int32_t choose_program(const std::vector<std::string>& names, const std::string& text, std::string& error) {
  const size_t count = names.size();
  if (text.empty()) {
    error = "the program name is empty; " + range_text(count);
    return -1;
  }
  // Nine digits fit in int32_t and cannot make stoul throw; a longer run of digits is treated as a
  // name. "2" means slot 2 even if a program is called "2".
  if (text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos) {
    size_t index = std::stoul(text);
    if (index < count) return static_cast<int32_t>(index);
    error = "program " + text + " does not exist; " + range_text(count);
    return -1;
  }
  // With "Lead" and "LEAD" in slots 0 and 1, "LEAD" gives 1 here, while "lead" is ambiguous below.
  // Among identical names the lowest index wins.
  for (size_t i = 0; i < count; ++i)
    if (names[i] == text) return static_cast<int32_t>(i);
  std::vector<size_t> matches;
  for (size_t i = 0; i < count; ++i)
    if (same_ignoring_case(names[i], text)) matches.push_back(i);
  if (matches.size() == 1) return static_cast<int32_t>(matches[0]);
  if (matches.empty())
    error = "no program is named \"" + text + "\"; " + range_text(count);
  else
    error = "the program name \"" + text + "\" is ambiguous: it matches " + quoted_list(names, matches) +
            " when case is ignored; give the exact name or the slot number";
  return -1;
}
