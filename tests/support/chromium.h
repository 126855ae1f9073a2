// chromium.h: headless Chromium for the tests of the web catalogue: a page
// loaded from file://, its DOM after the scripts ran, or a screenshot.
//
// Each run is its own browser with a private profile in the test's folder,
// no network (every host name fails to resolve, no proxy is tried), and
// virtual time, so the page's timers and script loads run as fast as the
// machine allows and the dump comes when the page is idle -- no wall-clock
// wait -- and the real clock (a preloaded libfaketime is not passed on).  The browser runs in a process group of its own; whatever of it is
// still there when the browser has ended is killed by that group, so no
// Chromium is left behind.
//
//   if (!chromium_available()) GTEST_SKIP() << "needs chromium (tools/install-deps.sh)";
//   std::string dom = chromium_dom(tmp, "file://" + site + "/index.html#q=README*");
#pragma once
#include <string>

#include "support/run_korvel.h"

bool chromium_available();
// The DOM of the page once loaded and idle (--dump-dom); "" when the
// browser failed.
std::string chromium_dom(const temp_dir& scratch, const std::string& url);
// A PNG screenshot of the page in a window of width x height; false when
// the browser failed.
bool chromium_screenshot(const temp_dir& scratch, const std::string& url, const std::string& png, int width,
                         int height);
