// paper.cpp: the papers (paper.h).
#include "render/paper.h"

#include <cstring>

// Sets the sheet size and, for label sheets, how many labels fit; letter keeps the defaults of
// paper_geometry. Names map to kinds in paper_from_name, which leaves kind unchanged on an unknown
// word.
paper_geometry paper_for(paper_kind kind) {
  paper_geometry p;
  p.kind = kind;
  switch (kind) {
    case paper_kind::letter: break;
    case paper_kind::a4:
      p.width_in = 210 / 25.4;
      p.height_in = 297 / 25.4;
      break;
    case paper_kind::labels: {
      // As many labels as fit between the margins, the columns apart by
      // the gap.
      double w = p.label_width_in(), h = p.label_height_in();
      // The last column needs no gap, so one is added back: (8.5 - 1 + 0.5) / 4 = 2. The 1e-9
      // stops a quotient just under a whole number from losing a column.
      p.columns = static_cast<int>((p.width_in - 2 * p.grid_left_in + p.column_gap_in) /
                                   (w + p.column_gap_in) + 1e-9);
      p.rows = static_cast<int>((p.height_in - 2 * p.grid_top_in) / h + 1e-9);
      if (p.columns < 1) p.columns = 1;
      if (p.rows < 1) p.rows = 1;
      break;
    }
    case paper_kind::label:
      p.width_in = p.label_width_in();
      p.height_in = p.label_height_in();
      p.grid_left_in = p.grid_top_in = p.column_gap_in = 0;
      break;
  }
  return p;
}

bool paper_from_name(const char* name, paper_kind& kind) {
  if (std::strcmp(name, "letter") == 0) kind = paper_kind::letter;
  else if (std::strcmp(name, "a4") == 0) kind = paper_kind::a4;
  else if (std::strcmp(name, "labels") == 0) kind = paper_kind::labels;
  else return false;
  return true;
}
