// app.h: the program's entry point and its main-menu dispatch.
#pragma once

// Start-up, the main loop and shutdown; the exit code.  `korvel catalogue
// ...` goes to catalogue_command instead, before anything else starts.
int korvel_main(int argc, char** argv);
// Bulk cataloguing from the command line (argv[0] is "catalogue"); the
// exit status.
int catalogue_command(int argc, char** argv);
// `korvel identify --dat FILE.dat... IMAGE...` (argv[0] is "identify").
int identify_command(int argc, char** argv);
// Runs the service of one main-menu item and returns with the main menu
// shown again.
void main_dispatch(int item);
// Registers the renderer of the pdf: and png: printer targets with the
// platform's printer (render_target.cpp).
void render_target_install();
