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

// The numbers tried beside one name.
constexpr int kMostBeside = 9999;
// "folder\stem (n).ext" for the path (shortened as above); false when it cannot fit.
bool NameBeside(const char* path, int n, char (&out)[kPathBytes]);

// As CreateFileBeside, but a name taken by a file that opens without sharing
// and holds fewer than `most` bytes is that file, open at its end (`length`
// bytes): a receive that broke off beside a foreign file left it, and the
// next receive of the name goes on with it, by the same proof as any file
// found, instead of leaving one more partial each time. Not open when none.
platform::File OpenPartialBeside(const char* path, std::uint64_t most, char (&out)[kPathBytes], std::uint64_t& length);

// After a receive of the name was saved whole: removes each file beside the
// name (up to kLeftoverLook numbers) that opens without sharing and holds
// fewer than all of the saved file's bytes and only its first ones, as a side
// file or a partial that a killed or broken receive left does. Others stay as
// they are (a whole one may be a receive's of the same name, about to move).
constexpr int kLeftoverLook = 64;
void RemoveLeftoverCopies(const char* path, const char* saved);
