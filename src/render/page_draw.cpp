// page_draw.cpp: fonts through fontconfig, pages through cairo
// (page_draw.h).
#include "render/page_draw.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/cp437.h"

namespace {

// Finds a regular and a bold monospace face, tabulates their glyphs by code page 437 byte, and
// draws laid-out runs from those tables. fonts_load fills the tables and sizes the type;
// fonts_shared keeps one loaded set for later calls. page_draw turns each run's slot, line and
// unit position into points, then places one glyph per byte at a fixed step, so the font's own
// advances play no part in the spacing.
constexpr double points_per_inch = 72;
constexpr double point_per_unit = points_per_inch / units_per_inch;
constexpr double line_points = points_per_inch / lines_per_inch;

// Control codes 0x00 to 0x1F and 0x7F are left out, so they are not demanded of a font and keep
// glyph 0 and empty text in the tables.
bool printable(int byte) { return (byte >= 0x20 && byte < 0x7F) || byte >= 0x80; }

// The best installed monospace face of the weight that has every printable
// code page 437 character; nullptr with a message otherwise.
FcPattern* match_face(int weight, std::string& error) {
  FcPattern* want = FcPatternCreate();
  FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans Mono"));
  FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
  FcPatternAddInteger(want, FC_SPACING, FC_MONO);
  FcPatternAddInteger(want, FC_WEIGHT, weight);
  FcCharSet* chars = FcCharSetCreate();
  for (int b = 0; b < 256; ++b)
    if (printable(b)) FcCharSetAddChar(chars, cp437_to_unicode(static_cast<uint8_t>(b)));
  FcPatternAddCharSet(want, FC_CHARSET, chars);
  // Both substitutions have to come before the match: they apply the configured aliases and fill
  // in the defaults that FcFontMatch compares by.
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, want, &result);
  FcPatternDestroy(want);
  FcCharSet* has = nullptr;
  int spacing = 0;
  // FcFontMatch returns the nearest font even when it lacks what was asked for, so spacing and
  // coverage are checked here. The set in has belongs to found and must be read before found is
  // destroyed.
  bool usable = found && FcPatternGetCharSet(found, FC_CHARSET, 0, &has) == FcResultMatch &&
                FcPatternGetInteger(found, FC_SPACING, 0, &spacing) == FcResultMatch &&
                spacing == FC_MONO && FcCharSetIsSubset(chars, has);
  FcCharSetDestroy(chars);
  if (!usable) {
    if (found) FcPatternDestroy(found);
    error = "no monospace font with the box-drawing characters is installed "
            "(DejaVu Sans Mono: Debian's fonts-dejavu-core)";
    return nullptr;
  }
  return found;
}

}  // namespace

printer_fonts::~printer_fonts() {
  for (cairo_font_face_t* f : face)
    if (f) cairo_font_face_destroy(f);
}

bool fonts_load(printer_fonts& fonts, std::string& error) {
  const int weights[2] = {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD};
  // The text comes first because the glyph lookup below converts it. After a failure the tables
  // may be half filled, and the destructor releases whatever face was made.
  for (int b = 0; b < 256; ++b)
    if (printable(b)) fonts.utf8[b] = cp437_glyph_utf8(static_cast<uint8_t>(b));
  for (int w = 0; w < 2; ++w) {
    FcPattern* pattern = match_face(weights[w], error);
    if (!pattern) return false;
    fonts.face[w] = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    // Glyph indices and metrics from the face at a large size, unhinted, so
    // that rounding does not change them.
    constexpr double probe = 1000;
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, probe, probe);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(fonts.face[w], &size, &identity, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
      cairo_scaled_font_destroy(scaled);
      error = "the monospace font cannot be loaded";
      return false;
    }
    for (int b = 0; b < 256; ++b) {
      if (!printable(b)) continue;
      // With glyphs null, cairo allocates the array, so it is freed on each turn. Only the first
      // glyph is kept; a character that yields none stays at index 0.
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      cairo_scaled_font_text_to_glyphs(scaled, 0, 0, fonts.utf8[b].data(),
                                       static_cast<int>(fonts.utf8[b].size()), &glyphs, &count,
                                       nullptr, nullptr, nullptr);
      if (count >= 1) fonts.glyph[w][b] = static_cast<uint32_t>(glyphs[0].index);
      cairo_glyph_free(glyphs);
    }
    // Only the regular face sets the size, and bold is drawn at the same em, so switching weight
    // moves neither the pitch nor the baseline.
    if (w == 0) {
      cairo_glyph_t m{fonts.glyph[0]['M'], 0, 0};
      cairo_text_extents_t advance;
      cairo_scaled_font_glyph_extents(scaled, &m, 1, &advance);
      cairo_font_extents_t extents;
      cairo_scaled_font_extents(scaled, &extents);
      // An advance of 600 at the probe size is 0.6 em, giving 7.2 / 0.6 = 12 points. An advance of
      // zero keeps the default em.
      if (advance.x_advance > 0) fonts.em = points_per_inch / 10 / (advance.x_advance / probe);
      fonts.ascent = extents.ascent / probe * fonts.em;
      fonts.descent = extents.descent / probe * fonts.em;
    }
    cairo_scaled_font_destroy(scaled);
  }
  return true;
}

namespace {

printer_fonts* shared_fonts = nullptr;

void release_shared_fonts() {
  // The faces go first: cairo's static data may be reset only when no cairo object is left, and
  // the faces hold fontconfig patterns that must go before FcFini.
  delete shared_fonts;
  shared_fonts = nullptr;
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace

const printer_fonts* fonts_shared(std::string& error) {
  static bool handler = false;
  if (shared_fonts) return shared_fonts;
  auto* fonts = new printer_fonts;
  // A failed load is not remembered, so a later call searches again.
  if (!fonts_load(*fonts, error)) {
    delete fonts;
    return nullptr;
  }
  shared_fonts = fonts;
  if (!handler) {
    handler = true;
    std::atexit(release_shared_fonts);
  }
  return shared_fonts;
}

namespace {

void cut_marks(cairo_t* cr, const paper_geometry& p) {
  const double in = points_per_inch;
  double w = p.label_width_in(), h = p.label_height_in();
  double top = p.grid_top_in, bottom = p.grid_top_in + p.rows * h;
  double left = p.grid_left_in, right = p.label_x_in(p.columns - 1) + w;
  double near = 0.06, far = 0.22;  // ticks from this far off the edge to that far
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
  cairo_set_line_width(cr, 0.5);
  auto tick = [&](double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0 * in, y0 * in);
    cairo_line_to(cr, x1 * in, y1 * in);
  };
  for (int c = 0; c < p.columns; ++c) {
    double x0 = p.label_x_in(c), x1 = x0 + w;
    for (double x : {x0, x1}) {
      tick(x, top - far, x, top - near);
      tick(x, bottom + near, x, bottom + far);
    }
  }
  for (int r = 0; r <= p.rows; ++r) {
    double y = top + r * h;
    tick(left - far, y, left - near, y);
    tick(right + near, y, right + far, y);
    for (int c = 0; c + 1 < p.columns; ++c) {
      double gap_left = p.label_x_in(c) + w, gap_right = p.label_x_in(c + 1);
      // Ticks from both sides share the gap and are kept 0.02 inch short of its middle. With a 0.5
      // inch gap half is 0.25, so far stays 0.22.
      double half = (gap_right - gap_left) / 2;
      tick(gap_left + near, y, gap_left + std::min(far, half - 0.02), y);
      tick(gap_right - std::min(far, half - 0.02), y, gap_right - near, y);
    }
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

void page_draw(cairo_t* cr, const printer_fonts& fonts, const paper_geometry& paper,
               const page_model& page) {
  bool labels = paper_is_label_stock(paper);
  if (paper.kind == paper_kind::labels) cut_marks(cr, paper);
  // The glyphs stand where the carriage put them: no metric hinting.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr, 0, 0, 0);
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string text;
  int current_face = -1;
  double current_scale = 0;
  for (const text_run& run : page.runs) {
    double origin_x, top;
    if (labels) {
      origin_x = (paper.label_x_in(run.slot) + paper.label_inset_in) * points_per_inch;
      top = paper.label_y_in(run.slot) * points_per_inch + run.line * line_points;
    } else {
      origin_x = paper.left_in * points_per_inch;
      top = paper.top_in * points_per_inch + run.line * line_points;
    }
    // Centres the type in the 12-point line: ascent 11 and descent 3 give top - 1 + 11, so the
    // overshoot is shared above and below.
    double baseline = top + (line_points - fonts.ascent - fonts.descent) / 2 + fonts.ascent;
    int pitch = pitch_units(run.style);
    double x0 = origin_x + run.x * point_per_unit;
    double step = pitch * point_per_unit;
    int face = (run.style & style_bold) ? 1 : 0;
    // Only the width is scaled: 10/17 condensed, 2 double-wide, 20/17 with both.
    double scale = pitch / 17.0;
    if (face != current_face || scale != current_scale) {
      cairo_set_font_face(cr, fonts.face[face]);
      cairo_matrix_t m;
      cairo_matrix_init_scale(&m, fonts.em * scale, fonts.em);
      cairo_set_font_matrix(cr, &m);
      current_face = face;
      current_scale = scale;
    }
    glyphs.clear();
    clusters.clear();
    text.clear();
    // Blanks at the end of a run show nothing (an underline is drawn apart).
    std::size_t shown = run.text.find_last_not_of(' ');
    shown = shown == std::string::npos ? 0 : shown + 1;
    for (std::size_t i = 0; i < shown; ++i) {
      auto b = static_cast<uint8_t>(run.text[i]);
      const std::string& t = fonts.utf8[b];
      // Each position is computed from the run's start, not from the previous glyph, so rounding
      // does not build up along the line.
      glyphs.push_back({fonts.glyph[face][b], x0 + static_cast<double>(i) * step, baseline});
      // The clusters' byte counts must add up to the length of text, since cairo uses them to tie
      // each glyph to its character.
      clusters.push_back({static_cast<int>(t.size()), 1});
      text += t;
    }
    if (!glyphs.empty())
      cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs.data(),
                             static_cast<int>(glyphs.size()), clusters.data(),
                             static_cast<int>(clusters.size()), cairo_text_cluster_flags_t(0));
    if (run.style & style_underline) {
      double thickness = fonts.em * 0.06;
      // The width counts the whole run, including the trailing blanks trimmed from the glyphs.
      cairo_rectangle(cr, x0, baseline + fonts.em * 0.1, step * static_cast<double>(run.text.size()),
                      thickness);
      cairo_fill(cr);
    }
  }
}
