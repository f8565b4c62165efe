/*
 * Starts a real ser2net on two free loopback ports and holds the test until it listens on both.
 * The constructor picks ports and calls start(), which writes the configuration, launches the
 * program and polls /proc for its listening sockets. A failed bind makes start() return false, and
 * the constructor tries other ports while restart() tries the same ones; other failures throw.
 * stop() moves the result into last_, from which log() reads once no process is left.
 */
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/deadlines.h"
#include "support/loopback_sockets.h"
#include "support/ser2net_process.h"

namespace qor::testing {
namespace {

namespace fs = std::filesystem;

constexpr auto STOP_TIMEOUT = std::chrono::seconds(5);
constexpr int START_TRIES = 5;
// What ser2net logs when an accepter cannot listen; it keeps running.
constexpr std::string_view BIND_FAILED = "Unable to startup network port";

// ser2net lives in /usr/sbin, which a user's PATH may lack.
std::string find_ser2net() {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Appended, so a ser2net found through the user's own PATH wins.
  path += ":/usr/sbin:/usr/local/sbin";
  std::istringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An unset PATH leaves an empty first entry; it is skipped and not taken as the current
    // folder.
    if (folder.empty()) continue;
    fs::path candidate = fs::path(folder) / "ser2net";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error("ser2net is not installed (scripts/deps installs it)");
}

// Two distinct free ports on loopback: both are taken at once, then given
// up for ser2net to take.
std::pair<std::uint16_t, std::uint16_t> free_ports(bool ipv6) {
  std::uint16_t first = 0, second = 0;
  // The first socket stays open while the second is bound, otherwise the system could hand out the
  // same port twice.
  int a = listen_on_loopback(ipv6, first);
  int b = -1;
  try {
    b = listen_on_loopback(ipv6, second);
  } catch (...) {
    ::close(a);
    throw;
  }
  ::close(a);
  ::close(b);
  return {first, second};
}

// The inodes of the sockets process `pid` holds.
std::set<std::string> socket_inodes(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code error;
  // With the error code, a process that is already gone gives an empty set and no exception.
  for (auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::string target = fs::read_symlink(entry.path(), error).string();
    // Cuts the number out of the link's text: "socket:[12345]" has 14 characters, so 5 are taken
    // from position 8, giving "12345". A descriptor closed meanwhile has an empty target and is
    // passed over.
    if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

// The ports on which process `pid` listens for TCP connections.
std::set<std::uint16_t> listening_ports(pid_t pid) {
  const std::set<std::string> inodes = socket_inodes(pid);
  std::set<std::uint16_t> ports;
  // The process's own tables: a test may run it in a network of its own.
  for (const char* table : {"tcp", "tcp6"}) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/net/" + table);
    std::string line;
    std::getline(file, line);  // the heading
    while (std::getline(file, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      // The table lists the sockets of the whole network namespace, so the inode has to match too;
      // otherwise another program's listener on the port would pass for ser2net's.
      if (state != "0A" || !inodes.contains(inode)) continue;  // 0A: LISTEN
      // The local address is hexadecimal, as in 0100007F:1F90, where the part after the colon is
      // port 8080.
      ports.insert(
          static_cast<std::uint16_t>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16)));
    }
  }
  return ports;
}

// True once the process has ended (a zombie waiting to be collected).
bool has_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // No file means that the process has ended and was collected already.
  if (!std::getline(stat, line)) return true;
  // The program's name stands in parentheses and may itself hold spaces or parentheses, so the
  // last one is searched for. In "123 (ser2net) S 1" the state is two characters further on.
  auto close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

}  // namespace

Ser2netProcess::Ser2netProcess(std::string device, Ser2netOptions options)
    : device_(std::move(device)),
      options_(std::move(options)),
      host_(options_.ipv6 ? "::1" : "127.0.0.1"),
      program_(find_ser2net()) {
  for (int attempt = 0; attempt < START_TRIES; ++attempt) {
    std::tie(rfc2217_port_, raw_port_) = free_ports(options_.ipv6);
    // Only a failed bind leads to another try; a ser2net that ends or stays silent throws out of
    // start() at once.
    if (start()) return;
  }
  throw std::runtime_error("ser2net found no free port in " + std::to_string(START_TRIES) +
                           " tries; its log:\n" + log());
}

Ser2netProcess::~Ser2netProcess() { stop(); }

std::string Ser2netProcess::url(const std::string& scheme, std::uint16_t port) const {
  const std::string host = options_.ipv6 ? "[" + host_ + "]" : host_;
  return scheme + "://" + host + ":" + std::to_string(port);
}

std::string Ser2netProcess::rfc2217_url() const { return url("rfc2217", rfc2217_port_); }
std::string Ser2netProcess::socket_url() const { return url("socket", raw_port_); }

std::string Ser2netProcess::config() const {
  auto connection = [&](const std::string& name, const std::string& accepter, std::uint16_t port) {
    return "connection: &" + name + "\n  accepter: " + accepter + host_ + "," +
           std::to_string(port) + "\n  connector: serialdev," + device_ + "," + options_.serial +
           "\n  options:\n    kickolduser: " + (options_.kick_old_user ? "true" : "false") +
           "\n    mdns: false\n";
  };
  return "%YAML 1.1\n---\n" + connection("rfc2217", "telnet(rfc2217),tcp,", rfc2217_port_) +
         connection("raw", "tcp,", raw_port_);
}

std::string Ser2netProcess::log() const {
  if (process_) return process_->out() + process_->err();
  return last_.out + last_.err;
}

bool Ser2netProcess::start() {
  const fs::path config_path = folder_.path / "ser2net.yaml";
  // Written at each start, since the constructor's tries differ in their ports.
  write_whole(config_path, config());
  ProgramOptions run;
  run.timeout = std::chrono::minutes(10);
  process_ = std::make_unique<ProgramProcess>(
      program_, std::vector<std::string>{"-n", "-d", "-u", "-c", config_path.string()}, run);

  const auto deadline = std::chrono::steady_clock::now() + TEXT_TIMEOUT;
  for (;;) {
    const std::set<std::uint16_t> ports = listening_ports(process_->pid());
    if (ports.contains(rfc2217_port_) && ports.contains(raw_port_)) return true;
    // The log has to be searched because a ser2net that failed to bind does not end by itself;
    // without this the loop would run to its deadline.
    if (log().find(BIND_FAILED) != std::string::npos) {
      stop();
      return false;
    }
    // Kept in a variable so that the message names the state that led here; stop() ends the
    // process in either case.
    const bool ended = has_ended(process_->pid());
    if (ended || std::chrono::steady_clock::now() >= deadline) {
      // Stopped before log() is read, so that the message holds the output collected up to the
      // end.
      stop();
      throw std::runtime_error(std::string("ser2net ") +
                               (ended ? "ended" : "did not listen on both ports") +
                               " at its start; its log:\n" + log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Ser2netProcess::send_signal(int number) {
  if (process_) process_->send_signal(number);
}

ProgramResult Ser2netProcess::stop() {
  if (!process_) return last_;
  process_->send_signal(SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + STOP_TIMEOUT;
  // A zombie counts as ended here; wait() below collects it.
  while (!has_ended(process_->pid()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A process halted by SIGSTOP does not act on SIGTERM until it is continued, but SIGKILL ends it
  // even so.
  if (!has_ended(process_->pid())) process_->send_signal(SIGKILL);
  last_ = process_->wait();
  // From here running() is false and a further stop() returns last_.
  process_.reset();
  return last_;
}

void Ser2netProcess::restart() {
  stop();
  // A port is free again at once (ser2net binds with SO_REUSEADDR); another
  // program that took one meanwhile makes every try fail.
  for (int attempt = 0; attempt < START_TRIES; ++attempt) {
    if (start()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw std::runtime_error("ser2net could not listen again on ports " +
                           std::to_string(rfc2217_port_) + " and " + std::to_string(raw_port_) +
                           "; its log:\n" + log());
}

}  // namespace qor::testing
