#pragma once
// The command line the chat program starts FileCourier with, read in place.
//
//   RECV name nick address port size save-folder temp-folder host-window [rest]
//   SEND nick host-window
//
// Items are separated by runs of spaces only (a tab belongs to an item). A
// name that begins with '"' runs to the next '"' that ends an item, so a
// quoted name may hold spaces; the quotes are not part of it.
#include <cstddef>
#include <cstdint>

#include "filecourier/transfer.h"

// A decimal number as the host writes it: leading white space, one optional
// sign, digits up to the first other character; modulo 2^32, a minus sign
// negating modulo 2^32 (so the signed and unsigned forms of 32 bits agree).
// No digits give 0.
std::uint32_t ReadNumber(const char* text);

// The size item of an offer: decimal digits only, at most 2^63. False (and
// size 0) for anything else.
bool ReadSize(const char* text, std::uint64_t& size);

// The nick past its leading run of IRC prefix characters ('@', '!', '*').
const char* StripNickPrefixes(const char* nick);

// Cuts the next item out of the line: skips spaces, ends the item with a NUL
// in place of the space after it, and leaves cursor just past that space.
// An empty item means the line has ended.
char* TakeItem(char*& cursor);

// The address item: decimal, the 32 bits unsigned or signed (as hosts write
// them), or dotted IPv4. False for anything else, a value that does not fit
// 32 bits among it.
bool ReadAddress(const char* text, std::uint32_t& address);
// The port item: decimal 1 to 65535. False for anything else.
bool ReadPort(const char* text, std::uint32_t& port);

// A file name offered by a peer, made into a plain file name that stays in
// its folder. A name that is no CP949 text but is UTF-8 (as IRC clients send
// names) is taken into CP949 first. Then every byte that does not make a CP949
// character, control bytes and the characters Windows forbids in a name
// ('\\', '/', ':', '"', '*', '?', '<', '>', '|') become '_', a Windows device
// name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM and LPT with 0-9 or a
// superscript 1-3) gets a leading '_', trailing dots and spaces go. False (and out
// emptied) when nothing usable is left or it does not fit the buffer.
bool MakeSafeFileName(const char* offered, char (&out)[kPathBytes]);

// folder + '\\' + name into out; false when it does not fit.
bool JoinPath(const char* folder, const char* name, char (&out)[kPathBytes]);

enum class CommandKind { Unknown, Receive, Send };

struct ReceiveCommand {
  char fileName[kPathBytes] = {};    // made safe
  const char* nick = "";             // prefixes stripped
  std::uint32_t address = 0;         // host byte order
  std::uint32_t port = 0;            // low 16 bits used
  std::uint64_t size = 0;            // up to 2^63
  const char* saveFolder = "";
  char finalPath[kPathBytes] = {};   // save folder \ name
  char tempPath[kPathBytes] = {};    // temporary folder \ name
  std::uint32_t hostWindow = 0;
  bool autoStart = false;
};

struct SendCommand {
  const char* nick = "";
  std::uint32_t hostWindow = 0;
};

struct Command {
  CommandKind kind = CommandKind::Unknown;
  bool usable = false;
  // Why a line is not usable, for the user (null when usable, or when the
  // line ends the program without a word: a file choice the user cancelled).
  const char* refusal = nullptr;
  const char* refusedItem = "";  // the item refused, when one is to blame
  ReceiveCommand receive;
  SendCommand send;
};

// Reads the line in place (items end up NUL-terminated inside it; the
// command's texts point into it).
void ParseCommandLine(char* line, Command& command);
