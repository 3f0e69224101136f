#pragma once
// LoadFile's address: an absolute file path becomes a "file://" address, its
// bytes (UTF-8) percent-encoded except the unreserved ones and the slashes;
// anything else is taken as an address already and stays as it is.

#include "runtime/text/ustring.h"

String FileAddress(const String& AFile);
