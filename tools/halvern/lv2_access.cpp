/*
 * Finds a preset by number or label, and prints a report on an LV2 plug-in. The lookup searches
 * the presets of an instance the caller has opened, while the report opens one itself, at 44100 Hz
 * and 512 frames. Both count presets by position in h.presets, so a number read in the report is
 * valid for the lookup.
 */
#include "lv2_access.h"

#include <cstdio>
#include <iomanip>

int32_t lv2_find_preset(const Lv2Hosted& h, const std::string& text, std::string& error) {
  const auto count = static_cast<int32_t>(h.presets.size());
  // At most nine digits, because 999999999 still fits int32_t and std::stoi cannot overflow; a
  // longer run of digits is looked up as a label.
  const bool numeric = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
  if (numeric) {
    const int32_t index = std::stoi(text);
    if (index < count) return index;
    error = "program " + text + " does not exist: the plug-in has " +
            (count > 0 ? std::to_string(count) + " presets (0 to " + std::to_string(count - 1) + ")"
                       : std::string("no presets"));
    // A number never falls through to the labels: with 3 presets, "7" fails even if a label reads
    // 7.
    return -1;
  }
  for (int32_t i = 0; i < count; ++i)
    if (h.presets[i].label == text) return i;
  error = "no preset is named \"" + text + "\" (halvern programs lists them)";
  return -1;
}

namespace {

std::string range_text(const Lv2PortInfo& p) {
  // rfind from position 0 is a prefix test; ports of other kinds leave the column blank.
  if (p.kind.rfind("control", 0) != 0) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g  %.6g … %.6g", p.fallback, p.minimum, p.maximum);
  return buf;
}

}  // namespace

int print_lv2_info(const std::string& what, std::ostream& out, std::ostream& err) {
  Lv2Hosted h;
  if (!lv2_open(h, what, 44100.0f, 512)) {
    err << "halvern: " << h.error << '\n';
    return 1;
  }
  out << "LV2 plug-in:     " << h.uri << '\n'
      << "name:            " << h.name << '\n'
      << "class:           " << h.class_label << '\n'
      << "author:          " << h.author << '\n'
      << "bundle:          " << h.bundle << '\n'
      << "ports:           " << h.ports.size() << '\n'
      << "audio outputs:   " << h.outputs << '\n'
      << "presets:         " << h.presets.size() << '\n';
  out << "\nports  symbol          kind            default  range       name\n";
  for (const Lv2PortInfo& p : h.ports)
    out << std::setw(5) << p.index << "  " << std::left << std::setw(16) << p.symbol << std::setw(16) << p.kind
        << std::setw(24) << range_text(p) << p.name << std::right << '\n';
  out << "\npresets\n";
  for (size_t i = 0; i < h.presets.size(); ++i) out << std::setw(4) << i << "  " << h.presets[i].label << '\n';
  return 0;
}
