// web_assets.h: the style sheet and the script of the web catalogue
// (tools/korvel-db/web/), built into korvel-db (cmake/embed_files.cmake),
// so an export needs nothing installed beside the program.
#pragma once
#include <string_view>

extern const std::string_view web_asset_css;  // korvel.css
extern const std::string_view web_asset_js;   // korvel.js
