// The critical-error handler: what the user sees when a drive is not ready,
// a diskette is write-protected, the printer is out of paper and so on.
//
// The file services call it (through dos_set_critical_handler) in the middle
// of a failing operation.  It shows the device error on the status line,
// straight in video memory, and reads one key through the BIOS keyboard
// service: A aborts the program, R asks for the operation to be repeated,
// I lets it fail as if it had worked.  Any other key beeps and the question
// stands: no other answer is safe to hand back.  It keeps no state between
// calls.
#include <string>

#include "platform/dosfs.h"
#include "screen/keys.h"
#include "screen/video.h"
#include "screen/window.h"
#include "toolkit/clock.h"
#include "toolkit/critical.h"
#include "toolkit/exit.h"
#include "toolkit/status.h"
#include "toolkit/templates.h"

namespace {

const char* const messages[] = {
    "Write protect error... Please correct, │<A>bort│<R>etry│<I>gnore│",
    "Unknown unit... Please correct, │<A>bort│<R>etry│<I>gnore│",
    "Drive not ready... Please correct, │<A>bort│<R>etry│<I>gnore│",
    "Unknown command... │<A>bort│<R>etry│<I>gnore│",
    "Data error (Bad CRC)... Check disk, │<A>bort│<R>etry│<I>gnore│",
    "Bad request structure length... │<A>bort│<R>etry│<I>gnore│",
    "Seek error... Check disk, │<A>bort│<R>etry│<I>gnore│",
    "Unknown media type... Disk formatted?, │<A>bort│<R>etry│<I>gnore│",
    "Sector not found... Please correct, │<A>bort│<R>etry│<I>gnore│",
    "Printer out of paper... Please correct, │<A>bort│<R>etry│<I>gnore│",
    "Write fault... Check disk, │<A>bort│<R>etry│<I>gnore│",
    "Read fault... Check disk, │<A>bort│<R>etry│<I>gnore│",
    "General failure... Please correct,│<A>bort│<R>etry│<I>gnore│",
};

constexpr int answer_ignore = 0, answer_retry = 1;

// Rows 22-24 as 80 black-on-black blanks, straight in video memory.
void blank_status_rows() {
  if (!screen.video_base) return;
  for (int row = 22; row <= 24 && row < screen.rows; ++row)
    for (int column = 0; column < 80 && column < screen.columns; ++column) {
      uint8_t* cell = screen_cell(column, row);
      cell[0] = ' ';
      cell[1] = static_cast<uint8_t>(colour_black + 16 * colour_black);
    }
}

}  // namespace

const char* critical_error_message(int code) {
  if (code < 0 || code > 12) return nullptr;
  return messages[code];
}

int critical_error_handler(int, int code, const char*) {
  if (const char* message = critical_error_message(code & 0xFF)) status_show(message);
  // The host's cause, when it gave one, in the lower frame row: a
  // read-only file system and a failing disk both come as a device error.
  if (const char* reason = dos_critical_reason(); *reason) status_notice((std::string("Reason: ") + reason).c_str());
  for (;;) {
    switch (keyboard_word(0) & 0xFF) {
      case 'A':
      case 'a':
        clock_stop();
        screen_restore();
        shell_exit(255, "Abnormal termination ...\n");
      case 'R':
      case 'r':
        if (bottom_window) win_hide(bottom_window);
        blank_status_rows();
        return answer_retry;
      case 'I':
      case 'i':
        return answer_ignore;
      default:
        beep();
        break;
    }
  }
}
