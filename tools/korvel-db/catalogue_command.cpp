// korvel-db create-catalogue: an empty Korvel catalogue, made from the
// catalogue's one schema definition (catalogue/catalogue.h), so that its
// fields and index numbers are exactly those the program gives its own.
#include <cstdio>
#include <string>

#include "catalogue/catalogue.h"
#include "engine/engine.h"
#include "tool.h"

int command_create_catalogue(const tool_target& t) {
  if (db_init(tool_buffers, 512) != 1) {
    tool_fail("create-catalogue", "cannot start the engine: " + std::string(db_error_text(db_error)));
    return 1;
  }
  int16_t result = catalogue_store_create(t.engine_path, nullptr);
  int16_t code = db_error;
  bool shut = db_shutdown() == 1;
  if (result == -2) {
    tool_fail("create-catalogue", catalogue_refusal);
    return 1;
  }
  if (result != 0) {
    tool_fail("create-catalogue", std::string(db_error_text(code)) + " (engine error " +
                                      std::to_string(code) + ")");
    // 3: another program has the catalogue open, and nothing was done.
    return code == db_err_locked ? 3 : 1;
  }
  if (!shut) {
    tool_fail("create-catalogue", "shutting the engine down: " + std::string(db_error_text(db_error)));
    return 1;
  }
  return 0;
}
