// app.h: the program's entry point and its main-menu dispatch.
#pragma once

// Start-up, the main loop and shutdown; the exit code.
int korvel_main(int argc, char** argv);
// Runs the service of one main-menu item and returns with the main menu
// shown again.
void main_dispatch(int item);
