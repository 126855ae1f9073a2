// page_layout.cpp: the carriage and the paper (page_layout.h).
#include "render/page_layout.h"

namespace {

// Moves a carriage over the paper, collects the characters it prints into runs, and passes
// finished pages to emit. The calls share the position and style in page_layout. A character or
// line feed that overruns the page, or a form feed, leads to end_page, on labels by way of
// next_label once the sheet is full. layout_init comes first, with emit already set, and
// layout_finish last.
bool labels(const page_layout& l) { return paper_is_label_stock(l.paper); }

// Gives out the pages counted blank so far, then this one; or counts this
// one blank.
void end_page(page_layout& l) {
  if (l.failed) return;
  if (!l.page.ink) {
    ++l.blank_pending;
  } else {
    page_model blank;
    // Blank, blank, inked gives three emits in that order, so blank pages keep their place.
    for (; l.blank_pending > 0 && !l.failed; --l.blank_pending) {
      if (!l.emit(blank)) l.failed = true;
      ++l.pages;
    }
    if (!l.failed && !l.emit(l.page)) l.failed = true;
    ++l.pages;
  }
  l.page.runs.clear();
  l.page.ink = false;
  l.page.cells = 0;
}

void next_label(page_layout& l) {
  l.line = 0;
  l.label_used = false;
  if (++l.slot >= l.paper.labels_per_page()) {
    end_page(l);
    l.slot = 0;
  }
}

}  // namespace

int pitch_units(uint8_t style) {
  int width = (style & style_condensed) ? 10 : 17;
  return (style & style_double) ? 2 * width : width;
}

void layout_init(page_layout& l, const paper_geometry& paper) {
  // Carried around the reset, which would otherwise clear the callback.
  auto emit = std::move(l.emit);
  l = page_layout{};
  l.paper = paper;
  l.emit = std::move(emit);
}

void layout_character(page_layout& l, uint8_t byte) {
  int width = pitch_units(l.style);
  if (labels(l)) {
    l.label_used = true;
    // 0.015 inch is 2.55 units, rounded to 3. The limit is then 595 - 3 = 592, room for 34
    // characters of 17 units.
    int inset = static_cast<int>(l.paper.label_inset_in * units_per_inch + 0.5);
    if (l.x + width > l.paper.label_units - inset) {
      // Advancing past the edge keeps the rest of the line off too, until the carriage returns.
      l.x += width;
      return;
    }
  } else if (l.x + width > l.paper.carriage_units) {
    layout_line_feed(l);
  }
  if (l.page.cells >= max_page_cells) {
    ++l.dropped_cells;
    l.x += width;
    return;
  }
  std::vector<text_run>& runs = l.page.runs;
  text_run* last = runs.empty() ? nullptr : &runs.back();
  // Overprinting after a carriage return starts a new run, because x no longer follows the last
  // one's end.
  if (!last || last->slot != l.slot || last->line != l.line || last->style != l.style ||
      last->x + static_cast<int32_t>(last->text.size()) * width != l.x) {
    runs.push_back(text_run{l.slot, l.line, l.x, l.style, {}});
    last = &runs.back();
  }
  last->text += static_cast<char>(byte);
  ++l.page.cells;
  // Underlined blanks leave a visible mark and so count as ink.
  if ((byte != ' ' && byte != 0xFF) || (l.style & style_underline)) l.page.ink = true;
  l.x += width;
}

void layout_carriage_return(page_layout& l) { l.x = 0; }

void layout_line_feed(page_layout& l) {
  l.x = 0;
  ++l.line;
  if (labels(l)) {
    l.label_used = true;
    if (l.line >= l.paper.label_lines) next_label(l);
  } else if (l.line >= l.paper.lines) {
    end_page(l);
    l.line = 0;
  }
}

void layout_form_feed(page_layout& l) {
  l.x = 0;
  if (labels(l)) {
    if (l.line != 0 || l.label_used) next_label(l);
    return;
  }
  end_page(l);
  l.line = 0;
}

void layout_code(page_layout& l, printer_code code) {
  switch (code) {
    case double_wide_on: l.style |= style_double; break;
    case double_wide_off: l.style &= static_cast<uint8_t>(~style_double); break;
    case condensed_on: l.style |= style_condensed; break;
    case condensed_off: l.style &= static_cast<uint8_t>(~style_condensed); break;
    case bold_on: l.style |= style_bold; break;
    case bold_off: l.style &= static_cast<uint8_t>(~style_bold); break;
    case underline_on: l.style |= style_underline; break;
    case underline_off: l.style &= static_cast<uint8_t>(~style_underline); break;
    case printer_reset: l.style = 0; break;
  }
}

void layout_finish(page_layout& l) {
  if (l.page.ink) end_page(l);
  l.page.runs.clear();
  l.blank_pending = 0;
}
