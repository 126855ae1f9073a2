// What the shell keeps for the whole run and the entry point.
#pragma once
#include <cstdint>
#include <string>

extern uint16_t start_drive;           // 1 = A:
extern uint16_t current_drive_at_start;  // 1 = A:, read after the templates are built
extern uint16_t logical_drive_count;

int korvel_main(int argc, char** argv);
void progress_spinner(int32_t count);
void main_dispatch(int item);
