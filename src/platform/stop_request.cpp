// stop_request.cpp: the signal handlers of stop_request.h.
#include "platform/stop_request.h"

#include <signal.h>

#include <initializer_list>

namespace {

// volatile makes each poll read memory again, and sig_atomic_t can be written whole from a
// handler.
volatile sig_atomic_t requested = 0;

void on_stop_signal(int sig) {
  if (requested != 0) {
    // Asked twice: the default action, now.
    signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so the default action strikes on return.
    raise(sig);
    return;
  }
  requested = sig;
}

}  // namespace

void stop_requests_catch() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes resume where the system allows, instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int stop_requested() { return requested; }
