// The one table the whole-program benchmark prints: per operation the
// median and min-max of quib's runs, its baseline from the same run, the
// ratio, the bytes sent to the terminal, the echo-line sends a second and
// the target.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace table {

enum class Unit { seconds, bytes };

struct Row {
  std::string op;
  Unit unit = Unit::seconds;
  std::vector<double> quib;  // one value per run
  std::string base_name;     // empty: no baseline
  std::vector<double> base;
  // Targets: met when the median is at most limit_abs (in the row's unit),
  // and the ratio at most limit_ratio.
  std::optional<double> limit_abs;
  std::optional<double> limit_ratio;
  std::string note;  // shown instead of figures when quib gave none
  // The breakdown: quib's CPU time and the bytes it sent to the terminal
  // in each run, and free text.
  std::vector<double> cpu;
  std::vector<double> tty;
  std::string detail;
  // A long operation's progress on the echo line: the sends per second and
  // the longest wait for one, per run; with the targets for both.
  std::vector<double> rate;
  std::vector<double> gap;
  std::optional<double> limit_rate;
  std::optional<double> limit_gap;
};

double median(std::vector<double> v);
std::string format_value(double v, Unit unit);

void print(const std::vector<Row>& rows, const std::string& title);
// The breakdown of the rows that have one.
void print_breakdown(const std::vector<Row>& rows);

}  // namespace table
