// reorder.cpp: "Reorder Tray" (to come).
#include "maintenance/utilities.h"
#include "toolkit/status.h"

void reorder_tray_item() { service_not_available(); }
