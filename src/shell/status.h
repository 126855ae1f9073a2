// The status line (rows 22-24), the mode line (row 0), the printer line in
// the desktop's top frame row, the progress box line and the clock.
#pragma once
#include <cstdint>

void status_show(const char* text);
// status_show, wait_key, then clear: the usual "... Press any key" pause.
void status_wait(const char* text);
void mode_line_clear();
void printer_line_show();
void index_progress_show(int n);
void clock_start();
void clock_stop();
// Hours, minutes and seconds of a BIOS tick count, as the clock shows them.
void clock_text(uint32_t ticks, char out[9]);
// Shows "Not available yet ... Press any key" for a service still to come.
void service_not_available();
