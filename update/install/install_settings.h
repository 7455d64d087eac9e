#pragma once
// What is installed, and where: the installed program and option versions
// under the client's install key, the version inside the client's data file,
// and the folder for programs. None of these report failure: reads give a
// default, writes are silent.
#include <cstdint>
#include <string>

// The installed program version ("Ver" + section), or the empty text.
std::string ReadProgramVersion(const std::string& section);
// The installed option version ("OptVer" + section), or the empty text.
std::string ReadOptionVersion(const std::string& section);
// Records the installed versions, creating the install key when it is missing.
void WriteProgramVersion(const std::string& section, const std::string& version);
void WriteOptionVersion(const std::string& section, const std::string& version);

// Where the versions are recorded: the install key as a key text, and the
// value names of the program and option versions.
std::string InstallKeyText();
std::string ProgramVersionValue(const std::string& section);
std::string OptionVersionValue(const std::string& section);
// The SIGNED_AT of the newest signed update document acted on ("SignedAt", beside
// the versions), or the empty text; a build with a public key refuses older ones.
std::string ReadNewestSignedAt();
void WriteNewestSignedAt(const std::string& seconds);

// The four-character version at the start of the client's data file, or "0".
std::string ReadDataFileVersion();

// The folder for programs as the system records it, or "C:\Program Files\".
std::string ProgramFilesFolder();

// Scrambles or unscrambles a buffer in place: byte i ^= byte (i mod 4) of the
// key, least significant first. Its own inverse.
void XorWithKey(unsigned char* buffer, std::int32_t length, std::uint32_t key);
