// Key scripts in pieces: the first piece is the script, each further piece
// is pushed when the program has used up the keys before it and asks for
// another.  A pass without comments throws away keys typed ahead, so what
// follows such a pass must come as its own piece; a test can also change
// the diskette (the image file) between two pieces.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cataloguing/fixture.h"

// before(i) runs in the program's process just before piece i (1 and up)
// is pushed.
korvel_run run_pieces(const temp_dir& dir, const std::string& image,
                      const std::vector<std::string>& pieces,
                      std::function<void(std::size_t)> before = {});
