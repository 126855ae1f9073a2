// png_gray.cpp: an RGB24 page image as a grey PNG (png_gray.h), with
// libpng: one filter (Up, which suits rows of text) rather than the
// adaptive choice, and zlib's fastest level: a page is mostly white, so
// the files come out hardly larger (a label: 12 KB at level 1 as at the
// default) in a fifth of the time.
#include "render/png_gray.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace {

struct sink {
  cairo_write_func_t write;
  void* closure;
  bool failed = false;
};

void write_data(png_structp png, png_bytep data, png_size_t n) {
  auto* s = static_cast<sink*>(png_get_io_ptr(png));
  if (!s->failed && s->write(s->closure, data, static_cast<unsigned int>(n)) != CAIRO_STATUS_SUCCESS)
    s->failed = true;
}

void flush_data(png_structp) {}

}  // namespace

cairo_status_t png_write_gray(cairo_surface_t* image, cairo_write_func_t write, void* closure) {
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* pixels = cairo_image_surface_get_data(image);
  if (!pixels || w <= 0 || h <= 0) return CAIRO_STATUS_NULL_POINTER;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return CAIRO_STATUS_NO_MEMORY;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return CAIRO_STATUS_NO_MEMORY;
  }
  sink s{write, closure};
  std::vector<png_byte> row(static_cast<std::size_t>(w));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return CAIRO_STATUS_WRITE_ERROR;
  }
  png_set_write_fn(png, &s, write_data, flush_data);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    const auto* p = reinterpret_cast<const uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) row[static_cast<std::size_t>(x)] = static_cast<png_byte>((p[x] >> 8) & 0xFF);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return s.failed ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}
