// stop_request.h: stopping a command-line run between two pieces of work.
//
// stop_requests_catch() makes SIGINT (Ctrl-C), SIGTERM and SIGHUP ask the
// run to stop instead of ending the process at once: the handler only
// notes the signal, and the run looks at stop_requested() between two
// pieces of work (two images), so it ends after one is finished and
// written out.  A second such signal ends the process at once, as the
// signal would have done.  SIGPIPE is ignored, so that a closed standard
// output (`korvel catalogue ... | head`) costs the lines, not the run.
#pragma once

void stop_requests_catch();
// The signal that asked to stop, or 0.
int stop_requested();
