// image_bytes.h: the digest of one diskette image of a collection
// (platform/changer.h): an image file is read from the host in pieces and
// never held whole; an image inside an archive is decompressed into
// memory, as the changer does, within its size limit.
//
// An image path that is not a regular file (a FIFO, a device) is refused
// without being opened or read, so it can neither wait forever nor act on
// a device.
#pragma once
#include <string>

#include "dumps/digest.h"
#include "platform/changer.h"

// The digest of the image.  False with why on failure.
bool image_digest_of(const changer_image& image, image_digest& out, std::string& why);
