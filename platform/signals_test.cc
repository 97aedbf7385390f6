#include "platform/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

// The hooks tell the parent that they ran by writing a letter to this pipe.
int g_report[2] = {-1, -1};

void tell(char letter) {
  ssize_t ignored = write(g_report[1], &letter, 1);
  (void)ignored;
}
void hook_a() { tell('a'); }
void hook_b() { tell('b'); }
void hook_stop() { tell('s'); }
void hook_resume() { tell('r'); }
void hook_resize() { tell('z'); }

// What the hooks wrote: each of the first `expected` letters is waited for
// up to timeout_ms (two hooks of one signal may be written apart, the
// process put off between them), any more as long as they come without a
// pause of 50 ms.
std::string reported(int timeout_ms, size_t expected = 1) {
  std::string out;
  for (;;) {
    struct pollfd p = {g_report[0], POLLIN, 0};
    if (poll(&p, 1, out.size() < expected ? timeout_ms : 50) <= 0) return out;
    char c;
    if (read(g_report[0], &c, 1) != 1) return out;
    out += c;
  }
}

// A fault of the instruction: a write to a page that allows nothing.
void write_to_a_page_without_access() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) _exit(4);
  *static_cast<volatile char*>(page) = 1;
}

// Every signal whose default action ends the process (signal(7)), KILL
// aside, since it cannot be caught.
std::vector<int> ending_signals() {
  std::vector<int> list = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                           SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                           SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
                           SIGSYS,  SIGRTMIN, SIGRTMIN + 1, SIGRTMAX - 1, SIGRTMAX};
  return list;
}

class Signals : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(g_report), 0); }
  void TearDown() override {
    close(g_report[0]);
    close(g_report[1]);
  }

  // Forks a child that starts as from a shell: every signal at its default
  // action (a sanitizer's handlers taken away), none blocked, no core file.
  template <typename Body>
  pid_t fork_child(Body body) {
    pid_t child = fork();
    if (child != 0) return child;
    start_as_from_shell();
    body();
    _exit(0);
  }

  static int wait_for(pid_t child) {
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return status;
  }

  // A child that told 'w' and has the stop, resume and resize hooks: a
  // resize, a stop, a resume and SIGTERM run them.
  void resize_stop_resume_and_end(pid_t child) {
    ASSERT_EQ(reported(5000), "w");
    kill(child, SIGWINCH);
    EXPECT_EQ(reported(5000), "z");
    kill(child, SIGTSTP);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    EXPECT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(reported(200), "s");
    kill(child, SIGCONT);
    // Once after the stop in the stop handler, once for SIGCONT itself.
    EXPECT_EQ(reported(5000, 2), "rr");
    kill(child, SIGTERM);
    status = wait_for(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(reported(1000), "s");
  }
};

// Each ending signal runs the ending hooks, last registered first, and the
// process ends by that very signal.
TEST_F(Signals, EndingSignalRunsTheHooksAndEndsByIt) {
  for (int signo : ending_signals()) {
    pid_t child = fork_child([signo] {
      signals_start();
      signals_add_hook(hook_a, kSignalEnding);
      signals_add_hook(hook_b, kSignalEnding);
      signals_add_hook(hook_stop, kSignalStopping);
      kill(getpid(), signo);
      _exit(3);
    });
    ASSERT_GT(child, 0);
    int status = wait_for(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo) << "signal " << signo << ": " << status;
    EXPECT_EQ(reported(1000), "ba") << "signal " << signo;
  }
}

// The kernel's own signals: a fault that the instruction raises again when
// the handler returns, and the CPU time limit, which is sent once.
TEST_F(Signals, SignalFromTheKernelRunsTheHooksAndEndsByIt) {
  struct Case {
    int signo;
    void (*cause)();
  } cases[] = {
      {SIGSEGV, write_to_a_page_without_access},
      {SIGXCPU,
       [] {
         struct rlimit cpu = {1, RLIM_INFINITY};
         if (setrlimit(RLIMIT_CPU, &cpu) != 0) _exit(4);
         volatile uint64_t spin = 0;
         for (;;) spin = spin + 1;
       }},
  };
  for (const Case& c : cases) {
    pid_t child = fork_child([&c] {
      signals_add_hook(hook_a, kSignalEnding);
      c.cause();
      _exit(3);
    });
    ASSERT_GT(child, 0);
    int status = wait_for(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signo) << "signal " << c.signo << ": " << status;
    EXPECT_EQ(reported(1000), "a") << "signal " << c.signo;
  }
}

// A signal ignored at start stays ignored, also after a signals_ignore and
// signals_unignore of its own; one ignored for a while gets its handler
// back after as many unignores as ignores.
TEST_F(Signals, IgnoredSignalsStayIgnored) {
  pid_t child = fork_child([] {
    signal(SIGHUP, SIG_IGN);
    signal(SIGUSR1, SIG_IGN);
    signals_start();
    signals_add_hook(hook_a, kSignalEnding);
    kill(getpid(), SIGHUP);
    kill(getpid(), SIGUSR1);
    if (signals_ignore(SIGHUP) != kSignalsOk || signals_unignore(SIGHUP) != kSignalsOk) _exit(4);
    kill(getpid(), SIGHUP);
    if (signals_ignore(SIGUSR2) != kSignalsOk || signals_ignore(SIGUSR2) != kSignalsOk) _exit(5);
    if (signals_unignore(SIGUSR2) != kSignalsOk) _exit(6);
    kill(getpid(), SIGUSR2);  // still ignored once
    tell('i');
    if (signals_unignore(SIGUSR2) != kSignalsOk) _exit(7);
    if (signals_unignore(SIGUSR2) != kSignalsFailed) _exit(8);  // more unignores than ignores
    if (signals_ignore(SIGKILL) != kSignalsFailed) _exit(9);
    kill(getpid(), SIGUSR2);
    _exit(3);
  });
  ASSERT_GT(child, 0);
  int status = wait_for(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR2) << status;
  EXPECT_EQ(reported(1000), "ia");
}

// Until the first hook nothing is installed, so a program with nothing to
// clean up makes no system call for signals; the first hook installs the
// handlers, keeping what signals_ignore ignores before it until it is
// unignored, and a signal ignored at start stays ignored.
TEST_F(Signals, HandlersComeWithTheFirstHook) {
  pid_t child = fork_child([] {
    signal(SIGHUP, SIG_IGN);
    signals_start();
    struct sigaction now;
    if (sigaction(SIGTERM, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) _exit(4);
    if (signals_ignore(SIGUSR2) != kSignalsOk) _exit(5);
    signals_add_hook(hook_a, kSignalEnding);
    if (sigaction(SIGTERM, nullptr, &now) != 0 || now.sa_handler == SIG_DFL) _exit(6);
    if (sigaction(SIGHUP, nullptr, &now) != 0 || now.sa_handler != SIG_IGN) _exit(7);
    if (sigaction(SIGUSR2, nullptr, &now) != 0 || now.sa_handler != SIG_IGN) _exit(8);
    kill(getpid(), SIGHUP);
    kill(getpid(), SIGUSR2);
    tell('i');
    if (signals_unignore(SIGUSR2) != kSignalsOk) _exit(9);
    kill(getpid(), SIGUSR2);
    _exit(3);
  });
  ASSERT_GT(child, 0);
  int status = wait_for(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR2) << status;
  EXPECT_EQ(reported(1000), "ia");
}

// Blocks nest: a signal sent inside them waits until the outermost
// unblock, and then runs the hooks and ends the process by itself.
TEST_F(Signals, BlocksNestAndTheOutermostLetsTheSignalThrough) {
  pid_t child = fork_child([] {
    signals_add_hook(hook_a, kSignalEnding);
    signals_block();
    signals_block();
    signals_unblock();
    kill(getpid(), SIGTERM);
    tell('w');  // still here: the signal waits
    signals_unblock();
    _exit(3);
  });
  ASSERT_GT(child, 0);
  int status = wait_for(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(reported(1000, 2), "wa");
}

// SIGTSTP runs the stop hooks before the process stops and the resume
// hooks when it goes on; SIGCONT and SIGWINCH run theirs and nothing ends.
TEST_F(Signals, StopResumeAndResize) {
  pid_t child = fork_child([] {
    // A group of its own whose parent is in another group of this session,
    // so the stop is not discarded as in an orphaned group.
    setpgid(0, 0);
    signals_add_hook(hook_stop, kSignalStopping | kSignalEnding);
    signals_add_hook(hook_resume, kSignalResumed);
    signals_add_hook(hook_resize, kSignalResized);
    tell('w');
    for (;;) pause();
  });
  ASSERT_GT(child, 0);
  resize_stop_resume_and_end(child);
}

template <int N>
void numbered_hook() {}

TEST_F(Signals, HookTableIsFixed) {
  pid_t child = fork_child([] {
    SignalHook hooks[] = {numbered_hook<0>, numbered_hook<1>, numbered_hook<2>, numbered_hook<3>,
                          numbered_hook<4>, numbered_hook<5>, numbered_hook<6>, numbered_hook<7>};
    static_assert(sizeof hooks / sizeof hooks[0] == kSignalHookMax);
    for (SignalHook hook : hooks) {
      if (signals_add_hook(hook, kSignalEnding) != kSignalsOk) _exit(1);
    }
    if (signals_add_hook(numbered_hook<0>, kSignalStopping) != kSignalsOk) _exit(2);  // known: events added
    if (signals_add_hook(numbered_hook<8>, kSignalEnding) != kSignalsFailed) _exit(3);
    if (signals_add_hook(numbered_hook<0>, 0) != kSignalsFailed) _exit(4);
    _exit(0);
  });
  ASSERT_GT(child, 0);
  int status = wait_for(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
