/*
 * Runs a real IRC server and real clients for tests and provides a small IRC connection of its
 * own. ngircd and WeeChat are child processes, while irssi, which needs a terminal, lives in a
 * detached tmux session. The server has to be started first, since the connection and both clients
 * take its port. Commands reach WeeChat through a FIFO and irssi as typed keys. All input of the
 * connection passes through ReadLine, which answers pings, so a connection stays alive only while
 * someone reads from it.
 */
#include "irc/irc_world.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace irc_test {

std::string MissingProgram(const std::vector<std::string>& programs) {
  for (const std::string& program : programs) {
    std::string command = "command -v " + program + " >/dev/null 2>&1 || test -x /usr/sbin/" + program;
    if (std::system(command.c_str()) != 0) return program;
  }
  return "";
}

// The condition is tested before the clock, so it runs at least once, and it is not called again
// after it has held. ChildProcess::Stop depends on that, because a process can be reaped only
// once.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// socket never connects, so the port can be bound again right after the close. Returns 0 on
// failure.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// True means only that the fork worked. A program that cannot be executed shows up as a child
// exiting with 127, so callers wait for a sign of life such as an open port.
bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& logPath) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // In a process group of its own the child does not get the terminal's Ctrl-C; Stop is what
    // ends it.
    setpgid(0, 0);
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(log, 1);
    dup2(log, 2);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // process.
    _exit(127);
  }
  return pid_ > 0;
}

void ChildProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  // Makes a second Stop do nothing instead of signalling a process id that may by then belong to
  // another process.
  pid_ = -1;
}

bool IrcServer::Start(const std::string& folder) {
  port_ = FreeLoopbackPort();
  const std::string config = folder + "/ngircd.conf";
  // The temporary stream closes at the end of the statement, so the file is complete before ngircd
  // reads it. The connection limit per address is lifted because everyone here comes from
  // 127.0.0.1.
  std::ofstream(config) << "[Global]\nName = irc.test\nInfo = interop\nListen = 127.0.0.1\nPorts = " << port_
                        << "\nMotdPhrase = test\n[Limits]\nMaxConnectionsIP = 0\nMaxNickLength = 30\n"
                           "[Options]\nDNS = no\nIdent = no\nPAM = no\n";
  if (!process_.Start({"ngircd", "-n", "-f", config}, folder + "/ngircd.log")) return false;
  return WaitUntil(
      [&] {
        // Each try takes a new socket, since one whose connect failed cannot be relied on for
        // another.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port_));
        bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return up;
      },
      std::chrono::seconds(20));
}

IrcConnection::~IrcConnection() {
  if (fd_ >= 0) close(fd_);
}

bool IrcConnection::Open(int port, const std::string& nick) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  SendLine("NICK " + nick);
  SendLine("USER " + nick + " 0 * :interop host");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string line;
  while (std::chrono::steady_clock::now() < end) {
    if (!ReadLine(line, std::chrono::milliseconds(500))) continue;
    // 001 is the server's welcome, sent once the nick and user are accepted.
    if (line.find(" 001 ") != std::string::npos) return true;
  }
  return false;
}

void IrcConnection::SendLine(const std::string& line) {
  std::string text = line;
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
  size_t done = 0;
  while (done < text.size()) {
    // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed connection
    // into an error return instead of a SIGPIPE that would end the tests.
    ssize_t n = send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// One recv can bring several lines or part of one, so the rest waits in pending_: after "A\r\nB"
// the call returns "A" and keeps "B". The wait applies to each poll, so a ping or a partial line
// starts it afresh.
bool IrcConnection::ReadLine(std::string& line, std::chrono::milliseconds wait) {
  for (;;) {
    size_t end = pending_.find("\r\n");
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 2);
      if (line.compare(0, 5, "PING ") == 0) {
        SendLine("PONG " + line.substr(5));
        continue;
      }
      return true;
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char buffer[4096];
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

// Lines that do not match are read and dropped, so a later wait cannot find them. Gives the whole
// line, or an empty string at the limit.
std::string IrcConnection::WaitForPrivmsg(const std::string& fragment, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::string line;
  while (std::chrono::steady_clock::now() < end) {
    if (!ReadLine(line, std::chrono::milliseconds(200))) continue;
    if (line.find(" PRIVMSG ") != std::string::npos && line.find(fragment) != std::string::npos) return line;
  }
  return "";
}

bool IrcConnection::WaitForNick(const std::string& nick, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::string line;
  while (std::chrono::steady_clock::now() < end) {
    // Asked again about every second, because a nick that is not yet online gets an empty 303
    // reply and no later notice.
    SendLine("ISON " + nick);
    const auto answerBy = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < answerBy) {
      if (!ReadLine(line, std::chrono::milliseconds(200))) continue;
      if (line.find(" 303 ") != std::string::npos && line.find(":" + nick) != std::string::npos) return true;
    }
  }
  return false;
}

bool WeeChat::Start(const std::string& folder, int ircPort, const std::string& nick, const std::string& downloads) {
  fifo_ = folder + "/weechat.fifo";
  // The settings come before /connect, so they apply from the first offer. Files are accepted
  // without a user and keep their names, which lets a test predict the path.
  const std::string setup =
      "/set fifo.file.path " + fifo_ +
      ";/set xfer.file.auto_accept_files on;/set xfer.file.use_nick_in_filename off"
      ";/set xfer.file.download_path " + downloads +
      ";/set xfer.network.own_ip 127.0.0.1;/set xfer.file.auto_rename off"
      ";/server add interop 127.0.0.1/" + std::to_string(ircPort) +
      ";/set irc.server.interop.nicks " + nick + ";/connect interop";
  if (!process_.Start({"weechat-headless", "--dir", folder + "/weechat", "-P", "irc,xfer,fifo", "--stdout", "-r", setup},
                      folder + "/weechat.log"))
    return false;
  struct stat st;
  // The FIFO's presence shows that commands can be sent, not that the client is logged in.
  return WaitUntil([&] { return stat(fifo_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode); }, std::chrono::seconds(20));
}

void WeeChat::Command(const std::string& command) {
  std::ofstream(fifo_) << "irc.server.interop *" << command << "\n";
}

Irssi::~Irssi() {
  // The session runs on a tmux socket of its own, so killing that server leaves other tmux
  // sessions alone. The name is empty if Start never ran.
  if (!socket_.empty()) std::system(("tmux -L " + socket_ + " kill-server >/dev/null 2>&1").c_str());
}

bool Irssi::Start(const std::string& folder, int ircPort, const std::string& nick, const std::string& downloads) {
  const std::string home = folder + "/irssi";
  mkdir(home.c_str(), 0755);
  std::ofstream(home + "/config")
      << "settings = {\n  core = { real_name = \"" << nick << "\"; user_name = \"" << nick << "\"; nick = \"" << nick
      << "\"; };\n  \"irc/dcc\" = { dcc_autoget = \"yes\"; dcc_download_path = \"" << downloads
      << "\"; dcc_own_ip = \"127.0.0.1\"; dcc_autoget_max_size = \"0\"; dcc_file_create_mode = \"644\"; };\n};\n";
  socket_ = "tarvo-irc-" + std::to_string(getpid());
  const std::string command = "tmux -L " + socket_ + " new-session -d -s irssi -x 200 -y 50 'irssi --home=" + home +
                              " -c 127.0.0.1 -p " + std::to_string(ircPort) + " -n " + nick + "'";
  return std::system(command.c_str()) == 0;
}

void Irssi::Command(const std::string& command) {
  // With -l the text is typed literally, so Enter needs a call of its own. The command stands in
  // single quotes for the shell and must not contain one.
  std::system(("tmux -L " + socket_ + " send-keys -t irssi -l '" + command + "'").c_str());
  std::system(("tmux -L " + socket_ + " send-keys -t irssi Enter").c_str());
}

}  // namespace irc_test
