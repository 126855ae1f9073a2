// Placeholder until the shell is built.
int korvel_main(int, char**) { return 0; }
