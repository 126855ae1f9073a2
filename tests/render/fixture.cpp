// Fixtures of the renderer tests (fixture.h).
#include "render/fixture.h"

#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Runs korvel-print through a shell, with the stream in a temporary input file, and hands back its
// exit status and merged output. PNG pages become grey levels, in which ink() bounds the dark
// pixels inside a region worked out from the page or label geometry; PDFs are read through the
// text that pdfinfo and pdftotext print. Failures come back as values (status -1, an empty image,
// -1 pages), so the tests have to check them.
std::string tool() { return std::string(KORVEL_BINARY_DIR) + "/korvel-print"; }

}  // namespace

tool_run korvel_print(const temp_dir& dir, const std::string& stream,
                      const std::vector<std::string>& args, const std::string& papersize) {
  std::string input = dir.file(".stdin");
  write_file(input, stream);
  std::string command = "cd " + shell_quote(dir.path) + " && " +
                        (papersize.empty() ? std::string("env -u PAPERSIZE ")
                                           : "PAPERSIZE=" + shell_quote(papersize) + " ") +
                        shell_quote(tool());
  for (const std::string& a : args) command += " " + shell_quote(a);
  // The echo follows the command's own output in the same pipe: output "ab" and status 2 arrive as
  // "ab=2" and a newline.
  command += " < " + shell_quote(input) + " 2>&1; echo \"=$?\"";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  std::remove(input.c_str());
  tool_run r;
  // Searched from the end, since the output before the mark, a whole PDF perhaps, may hold '='
  // itself.
  std::size_t at = out.rfind('=');
  if (at == std::string::npos) return r;
  r.status = std::atoi(out.c_str() + at + 1);
  r.err = out.substr(0, at);
  return r;
}

image load_png(const std::string& path) {
  image img;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  // Cairo reports a failed load in the surface's status, not as a null pointer, and the error
  // surface is destroyed like any other.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return img;
  }
  cairo_surface_flush(s);
  img.width = cairo_image_surface_get_width(s);
  img.height = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  img.grey.resize(static_cast<std::size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      // Each pixel is a 32-bit word in native byte order, its top byte ignored; rows lie stride
      // bytes apart, which may be more than 4 * width.
      uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
      int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      img.grey[static_cast<std::size_t>(y) * img.width + x] = static_cast<unsigned char>((r + g + b) / 3);
    }
  cairo_surface_destroy(s);
  return img;
}

box ink(const image& page, const region& r) {
  box b;
  // Starting the minimum at the far edge and the maximum at 0 lets the first dark pixel set all
  // four bounds.
  b.x0 = r.x1;
  b.y0 = r.y1;
  for (int y = std::max(0, r.y0); y < std::min(page.height, r.y1); ++y)
    for (int x = std::max(0, r.x0); x < std::min(page.width, r.x1); ++x)
      if (page.dark(x, y)) {
        ++b.dark;
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x + 1);
        b.y1 = std::max(b.y1, y + 1);
      }
  if (!b.dark) b = box{};
  return b;
}

int px(double inches) { return static_cast<int>(std::lround(inches * dpi)); }

region line_band(const image& page, int line) {
  return {0, px(0.5 + line / 6.0), page.width, px(0.5 + (line + 1) / 6.0)};
}

region label_area(int label) {
  // Label 3 is column 1, row 1: it starts at (4.5, 1.5) inches, pixel (675, 225).
  double x = 0.5 + (label % 2) * 4.0, y = 0.5 + (label / 2) * 1.0;
  return {px(x), px(y), px(x + 3.5), px(y + 1.0)};
}

region label_line(int label, int line) {
  region a = label_area(label);
  return {a.x0, a.y0 + px(line / 6.0), a.x1, a.y0 + px((line + 1) / 6.0)};
}

int pdf_pages(const std::string& path) {
  std::string info = command_output("pdfinfo " + shell_quote(path));
  std::size_t at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  return std::atoi(info.c_str() + at + 6);
}

std::string pdf_page_size(const std::string& path) {
  std::string info = command_output("pdfinfo " + shell_quote(path));
  std::size_t at = info.find("Page size:");
  if (at == std::string::npos) return "";
  return info.substr(at, info.find('\n', at) - at);
}

std::string pdf_text(const std::string& path, int page) {
  std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  return command_output("pdftotext -layout" + range + " " + shell_quote(path) + " -");
}
