// The real-terminal tests' tmux pane (tests/realterm/pane.cpp), built into
// this test program too, for the file manager's tests on a real terminal.
#include "realterm/pane.cpp"
