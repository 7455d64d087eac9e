#pragma once
// A name for a file beside one that must be left alone.
#include "filecourier/transfer.h"

// "folder\stem (n).ext" for the smallest n from 1 that names nothing yet
// ("name (n)" without an extension). False when none up to 9999 is free or
// fits the buffer.
bool FreeNameBeside(const char* path, char (&out)[kPathBytes]);
