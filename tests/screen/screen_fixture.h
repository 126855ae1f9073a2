// Test fixture for the screen library: a fresh headless 80 x 25 grid and an
// empty window table for every test, and helpers to read cells back.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "platform/video.h"
#include "screen/video.h"
#include "screen/window.h"

struct ScreenTest : ::testing::Test {
  void SetUp() override { start(80, 25, false); }
  void TearDown() override { destroy_all(); }

  // Reopens the headless grid with the given geometry and re-reads it.
  void start(int columns, int rows, bool monochrome) {
    destroy_all();
    win_create_fail_at(0);
    headless_enable(columns, rows, monochrome);
    video_close();
    ASSERT_GE(screen_init(), 0);
  }

  static void destroy_all() {
    for (int s = 1; s <= 254; ++s) {
      window* w = win_at_slot(s);
      if (w) win_destroy(&w);
    }
  }

  static std::string row(int r) { return headless_row_text(r); }
  // Cells [column, column + n) of a row, as UTF-8.
  static std::string text(int column, int r, int n) {
    std::string s = headless_row_text(r);
    // Count code points, not bytes.
    std::string out;
    int cell = 0;
    for (size_t i = 0; i < s.size();) {
      size_t len = 1;
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0xF0) len = 4;
      else if (c >= 0xE0) len = 3;
      else if (c >= 0xC0) len = 2;
      if (cell >= column && cell < column + n) out += s.substr(i, len);
      i += len;
      ++cell;
    }
    return out;
  }
  static uint8_t ch(int column, int r) { return headless_char(column, r); }
  static uint8_t attr(int column, int r) { return headless_attr(column, r); }
};
