#pragma once
// A file of its own beside one that must be left alone.
#include "filecourier/transfer.h"
#include "platform/fs.h"

// Makes "folder\stem (n).ext" for the smallest n from 1 whose name is free
// ("name (n)" without an extension), for reading and writing. Each name is
// taken with an exclusive create, so two receives beside the same file never
// share one, and a file another program makes meanwhile is never cut; a name
// that is taken sends the search to the next number. A stem too long for the
// name to fit 260 bytes is shortened, by whole characters. Not open when no n
// up to 9999 gives a file, or the stem cannot be shortened enough.
platform::File CreateFileBeside(const char* path, char (&out)[kPathBytes]);
