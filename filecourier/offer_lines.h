#pragma once
// The two IRC lines that announce a send; the chat program writes them to IRC.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t kIrcLineBytes = 512;

// The name a file is offered under: the part of the path after its last
// backslash (the whole path without one), every space an underscore, so that
// it is one word on the line.
std::string OfferedFileName(const std::string& path);
// The same text with every space replaced by an underscore.
std::string SpacesToUnderscores(std::string text);

// "NOTICE nick :DCC SEND name (a.b.c.d)\r\n": the own address for people to read.
void BuildNoticeLine(char (&line)[kIrcLineBytes], const char* nick, const char* name, std::uint32_t address);
// "PRIVMSG nick :\1DCC SEND name address port size\1\r\n": the CTCP offer, the
// address as the unsigned decimal of its host-order value.
void BuildOfferLine(char (&line)[kIrcLineBytes], const char* nick, const char* name, std::uint32_t address,
                    std::uint32_t port, std::uint64_t size);
