#include "tests/tmux_pane.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

bool wait_for(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

bool have_tmux() { return command_output("command -v tmux").size() > 0; }

TmuxServer::TmuxServer(const std::string& name) : dir_(name) {
  // The server's socket lives in the scratch directory, so that it goes
  // with it: ending the server does not remove it.
  socket_ = dir_.file("tmux.socket");
  dir_.write("tmux.conf", "set -g status off\n");
}

TmuxServer::~TmuxServer() { tmux("kill-server"); }

void TmuxServer::start(int columns, int rows, const std::string& command) {
  tmux("-f '" + dir_.file("tmux.conf") + "' new-session -d -x " + std::to_string(columns) + " -y " +
       std::to_string(rows) + " \"" + command + "\"");
}

std::string TmuxServer::tmux(const std::string& args) {
  return command_output("env -u TMUX tmux -S '" + socket_ + "' " + args + " 2>&1");
}

std::string TmuxServer::with_dir(const std::string& text) const {
  std::string out;
  for (char c : text) out += c == '@' ? dir_.path() : std::string(1, c);
  return out;
}

std::string TmuxServer::capture() { return tmux("capture-pane -p -e"); }

std::string TmuxServer::file(const std::string& name) { return dir_.read(name); }

bool TmuxServer::has(const std::string& name) { return dir_.exists(name); }

void TmuxServer::make_fifo(const std::string& name) { mkfifo(dir_.file(name).c_str(), 0600); }

bool TmuxServer::release(const std::string& fifo) {
  return wait_for([&] {
    int fd = open(dir_.file(fifo).c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    close(fd);
    return true;
  });
}
