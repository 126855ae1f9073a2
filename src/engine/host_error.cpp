// The host's reason for the last failed file operation (see host_error.h).
#include "engine/host_error.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/engine.h"

namespace {

std::string reason;

}  // namespace

void host_error_arm() { errno = 0; }

void host_error_note() {
  if (errno != 0) reason = std::strerror(errno);
}

void host_error_clear() { reason.clear(); }

void host_error_restore(const std::string& kept) { reason = kept; }

const char* db_host_error() { return reason.c_str(); }

int16_t tree_failure_code() { return reason.empty() ? db_err_internal : db_err_data_io; }
