// Inside the platform: the host side of an open DOS file handle, for the
// file services that live in files of their own (the locks of
// dosfs_lock.cpp).  Nothing above src/platform/ includes this.
#pragma once
#include <string>

// The host descriptor of a handle and the host path it was opened by: 1;
// 0 for a file read whole from a diskette (it has neither); -1 when the
// handle is not open.
int dosfs_host_file(int handle, int* fd, std::string* host_path);

// Called by dos_close before the descriptor goes: the handle holds no lock
// any more.
void dosfs_lock_forget(int handle);
