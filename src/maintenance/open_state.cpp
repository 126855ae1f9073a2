// open_state.cpp: the catalogue's open state (see open_state.h).
#include "maintenance/open_state.h"

bool catalogue_in_use() { return false; }

bool catalogue_left_open() { return false; }
