#pragma once
// The files the updater leaves where it would have removed a folder, named
// for the outcome report, so that a person knows what stayed and where.
#include <string>

// The first few files below folder, relative to it and joined by ", "
// ("notes.txt, sub\a.bmp, ..."); "(none that can be listed)" for none.
std::string KeptFiles(const std::string& folder);
