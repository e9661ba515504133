/*
 * Turns rows of samples into an aligned text table on stdout, and into a second listing of CPU
 * time and terminal bytes. print formats every row into cells first, because a column's width is
 * that of its widest cell or heading, and only then writes lines. Samples are reduced by median
 * and given units by format_value, while target_text holds the medians against the row's limits.
 * An empty sample vector means there is no figure: its place stays blank or goes to the row's
 * note.
 */
#include "table.h"

#include <algorithm>
#include <cstdio>

namespace table {

namespace {

// Columns are counted in characters, and the table uses a few non-ASCII ones.
size_t width(const std::string& s) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "µs" has three
  // bytes and width 2.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The comparison comes first because the subtraction is unsigned and would wrap for a text wider
// than w.
std::string pad(const std::string& s, size_t w) { return s + std::string(w > width(s) ? w - width(s) : 0, ' '); }

std::string spread(const std::vector<double>& v, Unit unit) {
  if (v.empty()) return "";
  auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return format_value(median(v), unit) + " [" + format_value(*lo, unit) + "–" + format_value(*hi, unit) + "]";
}

std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string target_text(const Row& r, std::optional<double> ratio) {
  std::string t;
  // Each limit can only turn this false, so one miss decides the row. A limit whose samples or
  // ratio are absent counts as missed.
  bool met = true;
  if (r.limit_abs) {
    t += "≤ " + format_value(*r.limit_abs, r.unit);
    met = met && !r.quib.empty() && median(r.quib) <= *r.limit_abs;
  }
  if (r.limit_ratio) {
    if (!t.empty()) t += ", ";
    t += "≤ " + fixed(*r.limit_ratio, 2) + "×";
    met = met && ratio && *ratio <= *r.limit_ratio;
  }
  if (r.limit_rate) {
    if (!t.empty()) t += ", ";
    t += "≤ " + fixed(*r.limit_rate, 0) + "/s";
    met = met && !r.rate.empty() && median(r.rate) <= *r.limit_rate;
  }
  if (r.limit_gap) {
    if (!t.empty()) t += ", ";
    t += "gap ≤ " + format_value(*r.limit_gap, Unit::seconds);
    met = met && !r.gap.empty() && median(r.gap) <= *r.limit_gap;
  }
  if (t.empty()) return "";
  // Without any quib samples there is no verdict, whatever met says.
  if (r.quib.empty()) return t + ": —";
  return t + (met ? ": met" : ": MISSED");
}

}  // namespace

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  // An even count takes the mean of the middle two: 1, 2, 4, 10 gives 3.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string format_value(double v, Unit unit) {
  if (unit == Unit::bytes) {
    // A larger unit starts at ten of it, which keeps small sizes exact: 5000 prints as "5000 B",
    // 20480 as "20.0 KiB".
    if (v >= 10.0 * (1 << 20)) return fixed(v / (1 << 20), 1) + " MiB";
    if (v >= 10.0 * 1024) return fixed(v / 1024, 1) + " KiB";
    return fixed(v, 0) + " B";
  }
  // Decimals shrink as the value grows: 0.0005 prints as "500 µs", 0.005 as "5.00 ms", 0.05 as
  // "50.0 ms".
  if (v < 0.001) return fixed(v * 1e6, 0) + " µs";
  if (v < 0.01) return fixed(v * 1e3, 2) + " ms";
  if (v < 1) return fixed(v * 1e3, 1) + " ms";
  return fixed(v, 2) + " s";
}

void print(const std::vector<Row>& rows, const std::string& title) {
  const std::vector<std::string> head = {"operation", "quib median [min–max]", "baseline", "baseline median [min–max]",
                                         "ratio", "terminal", "echo sends/s (max gap)", "target"};
  std::vector<std::vector<std::string>> cells;
  for (const Row& r : rows) {
    std::optional<double> ratio;
    // A baseline median of 0 gives no ratio, which avoids the division; the cell stays blank and a
    // ratio limit can't be met.
    if (!r.quib.empty() && !r.base.empty() && median(r.base) > 0) ratio = median(r.quib) / median(r.base);
    std::string q = r.quib.empty() ? r.note : spread(r.quib, r.unit);
    if (!r.quib.empty() && !r.note.empty()) q += " (" + r.note + ")";
    std::string tty = r.tty.empty() ? "" : format_value(median(r.tty), Unit::bytes);
    std::string sends;
    if (!r.rate.empty()) sends = fixed(median(r.rate), 0) + "/s (" + format_value(median(r.gap), Unit::seconds) + ")";
    cells.push_back({r.op, q, r.base_name, spread(r.base, r.unit), ratio ? fixed(*ratio, 2) : "", tty, sends,
                     target_text(r, ratio)});
  }
  std::vector<size_t> w(head.size());
  for (size_t c = 0; c < head.size(); ++c) {
    w[c] = width(head[c]);
    for (const auto& row : cells) w[c] = std::max(w[c], width(row[c]));
  }
  auto line = [&](const std::vector<std::string>& row) {
    std::string out;
    // The last column is not padded, and the loop below strips the blanks that empty cells at the
    // end of a row leave.
    for (size_t c = 0; c < row.size(); ++c) out += (c ? "  " : "") + pad(row[c], c + 1 < row.size() ? w[c] : 0);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    std::printf("%s\n", out.c_str());
  };
  std::printf("%s\n\n", title.c_str());
  line(head);
  size_t total = 0;
  // Counts the same two blanks between columns as line does: widths 3 and 5 make a rule of 10.
  for (size_t c = 0; c < w.size(); ++c) total += w[c] + (c ? 2 : 0);
  std::string rule;
  // The rule character takes several bytes in UTF-8, so it is appended as a string, once per
  // column position.
  for (size_t i = 0; i < total; ++i) rule += "─";
  std::printf("%s\n", rule.c_str());
  for (const auto& row : cells) line(row);
  std::fflush(stdout);
}

void print_breakdown(const std::vector<Row>& rows) {
  std::printf("\nbreakdown (medians): quib's CPU time (user + system), bytes quib sent to the terminal\n");
  for (const Row& r : rows) {
    if (r.cpu.empty() && r.tty.empty() && r.detail.empty()) continue;
    // Each figure brings its own semicolon, so any of them may be absent; the one left at the end
    // is stripped before printing.
    std::string out = "  " + r.op + ":";
    if (!r.cpu.empty()) out += " cpu " + format_value(median(r.cpu), Unit::seconds) + ";";
    if (!r.tty.empty()) out += " terminal " + format_value(median(r.tty), Unit::bytes) + ";";
    if (!r.detail.empty()) out += " " + r.detail;
    while (!out.empty() && out.back() == ';') out.pop_back();
    std::printf("%s\n", out.c_str());
  }
  std::fflush(stdout);
}

}  // namespace table
