// A design report as rows of figures: what an entry point of design/ gives when its report is
// a table, so that the command line writes it in every form without knowing the report.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quadcalc {

struct FigureColumn {
  std::string key;      // CSV's and JSON's name: "resonance_change_khz"
  std::string heading;  // the text's: "Resonance (kHz)"
  int decimals = 0;
};

struct FigureRow {
  std::string label;                         // "Driver +1 cm"
  std::vector<std::optional<double>> cells;  // one a column; empty where the runs give none
};

struct FigureTable {
  std::string title;  // the text's first line
  std::vector<FigureColumn> columns;
  std::vector<FigureRow> rows;
};

}  // namespace quadcalc
