#pragma once
// Real IRC peers on loopback for the interoperability tests: an ngircd server
// with its own configuration, WeeChat (headless, driven through its FIFO) and
// irssi (in a tmux session), and a raw IRC connection for the test's host.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace irc_test {

// The first missing program of the list, or empty when all are installed.
std::string MissingProgram(const std::vector<std::string>& programs);

// Polls until the condition holds or the limit passes; a generous limit, never
// a measure of speed.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit);

// A free TCP port on 127.0.0.1 (bound once and released).
int FreeLoopbackPort();

// A program run with its output sent to a log file; ended by its destructor.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool Start(const std::vector<std::string>& argv, const std::string& logPath);
  void Stop();

 private:
  pid_t pid_ = -1;
};

class IrcServer {
 public:
  // Writes the configuration into the folder and starts ngircd on a free port.
  bool Start(const std::string& folder);
  int Port() const { return port_; }

 private:
  ChildProcess process_;
  int port_ = 0;
};

// One IRC client connection, line by line.
class IrcConnection {
 public:
  ~IrcConnection();
  // Connects, registers with the nick and waits for the welcome.
  bool Open(int port, const std::string& nick);
  void SendLine(const std::string& line);  // CR LF added when missing
  // Waits for a PRIVMSG whose text contains the fragment; answers PINGs. The
  // whole line, or empty after the limit.
  std::string WaitForPrivmsg(const std::string& fragment, std::chrono::seconds limit);
  // Waits until the nick is on the server (ISON).
  bool WaitForNick(const std::string& nick, std::chrono::seconds limit);

 private:
  bool ReadLine(std::string& line, std::chrono::milliseconds wait);
  int fd_ = -1;
  std::string pending_;
};

// WeeChat with the irc, xfer and fifo plugins only, accepting every file offered.
class WeeChat {
 public:
  bool Start(const std::string& folder, int ircPort, const std::string& nick, const std::string& downloads);
  // Commands through the FIFO, to the server's buffer.
  void Command(const std::string& command);

 private:
  ChildProcess process_;
  std::string fifo_;
};

// irssi in a detached tmux session of its own, accepting every file offered.
class Irssi {
 public:
  ~Irssi();
  bool Start(const std::string& folder, int ircPort, const std::string& nick, const std::string& downloads);
  void Command(const std::string& command);

 private:
  std::string socket_;  // tmux server socket name
};

}  // namespace irc_test
