#include "platform/spooler_client.h"

#ifdef RAVELO_HAVE_CUPS

#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/io_helpers.h"
#include "platform/signals.h"

// The spooler library holds no deadline of its own: it reads for as long as
// bytes keep coming, and reconnects and asks again after a reply it cannot
// parse, so a server that trickles a byte a second holds a call for ever.
// So the whole job runs in a child process, the job's client: it looks the
// destination up, connects, creates the job and sends the document, one
// exchange at a time as this process asks for it through a socket pair,
// and answers each one once the spooler has. This process waits for each
// answer until the exchange's deadline, and ends the client at once when
// the deadline passes, whatever the spooler sends meanwhile; it never calls
// the library itself.

namespace {

// The spooler library, loaded on first use (in the client, so that this
// process never loads it). Its headers give the types; the calls go through
// these pointers, so ravelo itself does not link it.
struct CupsLibrary {
  bool loaded;
  decltype(&httpConnect2) http_connect2;
  decltype(&httpClose) http_close;
  decltype(&httpSetTimeout) http_set_timeout;
  decltype(&cupsServer) cups_server;
  decltype(&ippPort) ipp_port;
  decltype(&cupsEncryption) cups_encryption;
  decltype(&cupsGetNamedDest) cups_get_named_dest;
  decltype(&cupsFreeDests) cups_free_dests;
  decltype(&cupsCreateJob) cups_create_job;
  decltype(&cupsStartDocument) cups_start_document;
  decltype(&cupsWriteRequestData) cups_write_request_data;
  decltype(&cupsGetResponse) cups_get_response;
  decltype(&ippGetStatusCode) ipp_get_status_code;
  decltype(&ippDelete) ipp_delete;
  decltype(&cupsCancelJob2) cups_cancel_job2;
};

CupsLibrary g_cups;

template <typename Function>
bool find_symbol(void* library, const char* name, Function* function) {
  void* address = dlsym(library, name);
  if (address == nullptr) return false;
  *function = reinterpret_cast<Function>(address);
  return true;
}

const CupsLibrary* load_cups() {
  static bool tried = false;
  if (tried) return g_cups.loaded ? &g_cups : nullptr;
  tried = true;
  void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  CupsLibrary& c = g_cups;
  c.loaded = find_symbol(library, "httpConnect2", &c.http_connect2) &&
             find_symbol(library, "httpClose", &c.http_close) &&
             find_symbol(library, "httpSetTimeout", &c.http_set_timeout) &&
             find_symbol(library, "cupsServer", &c.cups_server) &&
             find_symbol(library, "ippPort", &c.ipp_port) &&
             find_symbol(library, "cupsEncryption", &c.cups_encryption) &&
             find_symbol(library, "cupsGetNamedDest", &c.cups_get_named_dest) &&
             find_symbol(library, "cupsFreeDests", &c.cups_free_dests) &&
             find_symbol(library, "cupsCreateJob", &c.cups_create_job) &&
             find_symbol(library, "cupsStartDocument", &c.cups_start_document) &&
             find_symbol(library, "cupsWriteRequestData", &c.cups_write_request_data) &&
             find_symbol(library, "cupsGetResponse", &c.cups_get_response) &&
             find_symbol(library, "ippGetStatusCode", &c.ipp_get_status_code) &&
             find_symbol(library, "ippDelete", &c.ipp_delete) &&
             find_symbol(library, "cupsCancelJob2", &c.cups_cancel_job2);
  return c.loaded ? &g_cups : nullptr;
}

// How long the library itself waits for a connection, and for a silent
// server, before it gives a call up.
constexpr int kConnectMilliseconds = 2000;
constexpr double kRequestSeconds = 2.0;

// The deadlines, however the server answers. Opening: from the look-up of
// the destination to the job's connection ready. Each exchange of the job
// after it: creating the job, starting its document, each part of the
// document, the document's end. Withdrawing a job whose client had to be
// ended: a fresh connection that cancels it.
constexpr int64_t kOpenMilliseconds = 3000;
constexpr int64_t kExchangeMilliseconds = 3000;
constexpr int64_t kWithdrawMilliseconds = 2000;

// A client whose parent has gone, or that is stuck in a call, ends by its
// own alarm this long after its deadline would have passed.
constexpr unsigned seconds_of_grace(int64_t milliseconds) {
  return static_cast<unsigned>(milliseconds / 1000 + 2);
}

// The most bytes one part of the document carries.
constexpr size_t kPartSize = 4096;

// Room for a destination's resource on the server: "/printers/" and a
// queue name, which the spooler keeps under 128 bytes.
constexpr size_t kResourceSize = 256;

// What this process asks of the client: one byte, then for a part its
// length (16 bits, little-endian) and its bytes. The end of the socket
// before kFinish withdraws the job: the report was not sent whole, or
// this process has gone.
constexpr uint8_t kPart = 'P';
constexpr uint8_t kFinish = 'F';
constexpr size_t kAskHeadSize = 3;

// What the client answers after each exchange: one byte and a job id (32
// bits, little-endian; 0 before the job exists).
enum Answer : uint8_t {
  kReady = 'R',     // looked up and connected
  kCreated = 'C',   // the job exists
  kStarted = 'S',   // its document has begun
  kTaken = 'T',     // the part went out
  kFinished = 'E',  // the document is complete (or there was no job)
  kRefused = 'X',   // the spooler refused: what was created is withdrawn
};
constexpr size_t kAnswerSize = 5;

// Called when a request has waited kRequestSeconds: 0 gives it up.
int give_up_waiting(http_t*, void*) { return 0; }

http_t* connect_to_spooler(const CupsLibrary* cups) {
  http_t* http = cups->http_connect2(cups->cups_server(), cups->ipp_port(), nullptr, AF_UNSPEC,
                                     cups->cups_encryption(), 1, kConnectMilliseconds, nullptr);
  if (http != nullptr) cups->http_set_timeout(http, kRequestSeconds, give_up_waiting, nullptr);
  return http;
}

// Cancels and purges job_id through a connection of its own, so that a job
// whose document did not arrive whole does not wait in the queue.
void cancel_job(const CupsLibrary* cups, int job_id) {
  http_t* http = connect_to_spooler(cups);
  if (http == nullptr) return;
  cups->cups_cancel_job2(http, nullptr, job_id, 1);
  cups->http_close(http);
}

// A helper process joined to this one by a socket pair.
struct Helper {
  pid_t pid;
  int channel;  // this process's end
};

// Forks a helper. Gives true in both processes: in the helper with pid 0
// and channel its own end, in this process with the helper's pid. False
// when no helper could be started.
bool fork_helper(Helper* helper) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  ::close(ends[pid == 0 ? 0 : 1]);
  helper->pid = pid;
  helper->channel = ends[pid == 0 ? 1 : 0];
  return true;
}

// The first steps of every helper. The parent's signal handlers clean up
// after the parent, so they are dropped. The terminal's signals (Ctrl+C,
// a hang-up) are ignored: they end the parent, and the helper stays the
// moment it takes to withdraw the job; a write to a connection the spooler
// closed fails instead of ending it. The standard descriptors go to
// /dev/null, so that a helper that outlives the parent holds no pipe that
// its reader waits to see closed.
void begin_helper(int64_t milliseconds) {
  signals_default_in_child();
  constexpr int kIgnored[] = {SIGINT, SIGQUIT, SIGHUP, SIGPIPE};
  for (int signo : kIgnored) signals_ignore(signo);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    if (null > 2) ::close(null);
  }
  alarm(seconds_of_grace(milliseconds));
}

// Waits until the helper ends (its end of the socket closes) or the
// deadline passes, then ends it and collects it: no helper outlives the
// call.
void end_helper(const Helper* helper, int64_t deadline) {
  for (;;) {
    const int64_t left = deadline - monotonic_ms();
    if (left <= 0) break;
    pollfd ready{helper->channel, POLLIN, 0};
    const int count = poll(&ready, 1, static_cast<int>(left));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    char junk[64];
    const ssize_t n = recv(helper->channel, junk, sizeof junk, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
  }
  ::close(helper->channel);
  kill(helper->pid, SIGKILL);
  while (waitpid(helper->pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void put_le32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get_le32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Reads exactly count bytes, waiting as long as it takes; false at the end
// of the socket or on an error.
bool read_exactly(int fd, void* bytes, size_t count) {
  char* at = static_cast<char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::read(fd, at, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// The client's side of the job.
struct ClientJob {
  const CupsLibrary* cups;
  cups_dest_t* dest;
  http_t* http;  // the job's own connection; null once closed
  int job_id;    // 0 until created
  const char* title;
  int channel;
};

void answer(const ClientJob* job, Answer what) {
  uint8_t bytes[kAnswerSize] = {what};
  put_le32(bytes + 1, static_cast<uint32_t>(job->job_id));
  write_all(job->channel, bytes, sizeof bytes);
}

// Closes the job's connection (cutting a document off where it stands) and
// cancels the job, when there is one.
void withdraw(ClientJob* job) {
  if (job->http != nullptr) job->cups->http_close(job->http);
  job->http = nullptr;
  if (job->job_id != 0) cancel_job(job->cups, job->job_id);
  job->job_id = 0;
}

// What the client took is given back before it ends, so that a memory
// checker that follows it finds nothing lost.
[[noreturn]] void end_client(ClientJob* job, int status) {
  if (job->http != nullptr) job->cups->http_close(job->http);
  if (job->dest != nullptr) job->cups->cups_free_dests(1, job->dest);
  _exit(status);
}

[[noreturn]] void refuse(ClientJob* job) {
  withdraw(job);
  answer(job, kRefused);
  end_client(job, 1);
}

// One part of the document; the job is created, and its document started,
// with the first.
void send_part(ClientJob* job, const char* bytes, size_t count) {
  const CupsLibrary* cups = job->cups;
  if (job->job_id == 0) {
    const int id = cups->cups_create_job(job->http, job->dest->name, job->title, job->dest->num_options,
                                         job->dest->options);
    if (id <= 0) refuse(job);
    job->job_id = id;
    answer(job, kCreated);
    if (cups->cups_start_document(job->http, job->dest->name, job->job_id, job->title, CUPS_FORMAT_TEXT, 1) !=
        HTTP_STATUS_CONTINUE) {
      refuse(job);
    }
    answer(job, kStarted);
  }
  if (cups->cups_write_request_data(job->http, bytes, count) != HTTP_STATUS_CONTINUE) refuse(job);
  answer(job, kTaken);
}

// Ends the document and reads the spooler's answer, which must be there and
// say that the document was taken. (cupsFinishDocument gives the last
// status the library saw, which is still the job's creation's "successful"
// when a silent server lets the answer's wait run out.)
bool finish_document(const ClientJob* job) {
  const CupsLibrary* cups = job->cups;
  char resource[kResourceSize];
  std::snprintf(resource, sizeof resource, "/printers/%s", job->dest->name);
  ipp_t* response = cups->cups_get_response(job->http, resource);
  const bool taken =
      response != nullptr && cups->ipp_get_status_code(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  cups->ipp_delete(response);
  return taken;
}

// The job's client. It never returns; see the top of this file.
[[noreturn]] void run_client(const char* title, int channel) {
  begin_helper(kOpenMilliseconds);
  ClientJob job{};
  job.title = title;
  job.channel = channel;
  job.cups = load_cups();
  if (job.cups == nullptr) _exit(1);
  // The look-up has a connection of its own, as the library's own
  // programs do; the job then gets a fresh one.
  http_t* look_up = connect_to_spooler(job.cups);
  if (look_up == nullptr) _exit(1);
  job.dest = job.cups->cups_get_named_dest(look_up, nullptr, nullptr);
  job.cups->http_close(look_up);
  if (job.dest == nullptr) end_client(&job, 1);
  job.http = connect_to_spooler(job.cups);
  if (job.http == nullptr) end_client(&job, 1);
  answer(&job, kReady);
  for (;;) {
    // Waiting for the parent takes no deadline: its end ends the wait.
    alarm(0);
    uint8_t kind = 0;
    uint8_t length[2];
    char part[kPartSize];
    size_t count = 0;
    const bool asked =
        read_exactly(channel, &kind, 1) &&
        (kind == kFinish ||
         (kind == kPart && read_exactly(channel, length, 2) &&
          (count = static_cast<size_t>(length[0]) | static_cast<size_t>(length[1]) << 8) <= kPartSize &&
          read_exactly(channel, part, count)));
    if (!asked) {
      withdraw(&job);
      end_client(&job, 1);
    }
    alarm(seconds_of_grace(kExchangeMilliseconds));
    if (kind == kFinish) {
      if (job.job_id != 0 && !finish_document(&job)) refuse(&job);
      answer(&job, kFinished);
      end_client(&job, 0);
    }
    send_part(&job, part, count);
  }
}

// Withdraws job_id through a helper of its own, for a job whose client had
// to be ended, within kWithdrawMilliseconds.
void withdraw_through_helper(int job_id) {
  Helper helper;
  const int64_t deadline = monotonic_ms() + kWithdrawMilliseconds;
  if (!fork_helper(&helper)) return;
  if (helper.pid == 0) {
    begin_helper(kWithdrawMilliseconds);
    const CupsLibrary* cups = load_cups();
    if (cups != nullptr) cancel_job(cups, job_id);
    _exit(0);
  }
  end_helper(&helper, deadline);
}

// Sends within the deadline; false when the client does not take the bytes.
bool send_before(int fd, const uint8_t* bytes, size_t count, int64_t deadline) {
  while (count > 0) {
    const int64_t left = deadline - monotonic_ms();
    if (left <= 0) return false;
    pollfd ready{fd, POLLOUT, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    const ssize_t n = send(fd, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// This process's side of the job.
struct SpoolerJob {
  Helper client;
  int job_id;     // as the client gave it; 0 before the job exists or once withdrawn
  bool started;   // the document has begun
  bool refused;   // the spooler refused: the client withdraws the job and ends
  bool finished;  // the document is complete: the client ends
  bool ended;     // the client is gone: nothing more can be sent
};

namespace {

// Waits for the client's answer to the exchange under way, until deadline.
// False when the spooler refused (the client then withdraws what it made)
// or the deadline passed.
bool await_answer(SpoolerJob* job, Answer expected, int64_t deadline) {
  uint8_t bytes[kAnswerSize];
  size_t got = 0;
  while (got < sizeof bytes) {
    const int64_t left = deadline - monotonic_ms();
    if (left <= 0) return false;
    pollfd ready{job->client.channel, POLLIN, 0};
    const int count = poll(&ready, 1, static_cast<int>(left));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    const ssize_t n = recv(job->client.channel, bytes + got, sizeof bytes - got, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  if (bytes[0] == kRefused) {
    job->refused = true;
    job->job_id = 0;  // withdrawn by the client
  }
  if (bytes[0] != expected) return false;
  if (expected == kCreated) job->job_id = static_cast<int>(get_le32(bytes + 1));
  if (expected == kFinished) {
    job->finished = true;
    job->job_id = 0;  // complete: nothing to withdraw
  }
  return true;
}

// Ends the client: one that refused or finished ends by itself in a
// moment; one whose exchange is overdue is ended at once. A job it created
// and could not withdraw is withdrawn through a fresh helper.
void end_client_of(SpoolerJob* job) {
  if (job->ended) return;
  job->ended = true;
  const bool ends_by_itself = job->refused || job->finished;
  end_helper(&job->client, ends_by_itself ? monotonic_ms() + kExchangeMilliseconds : 0);
  if (job->job_id != 0) withdraw_through_helper(job->job_id);
  job->job_id = 0;
}

bool send_part(SpoolerJob* job, const char* bytes, size_t count) {
  uint8_t ask[kAskHeadSize + kPartSize] = {kPart, static_cast<uint8_t>(count),
                                           static_cast<uint8_t>(count >> 8)};
  std::memcpy(ask + kAskHeadSize, bytes, count);
  if (!send_before(job->client.channel, ask, kAskHeadSize + count, monotonic_ms() + kExchangeMilliseconds)) {
    return false;
  }
  if (!job->started) {
    if (!await_answer(job, kCreated, monotonic_ms() + kExchangeMilliseconds) ||
        !await_answer(job, kStarted, monotonic_ms() + kExchangeMilliseconds)) {
      return false;
    }
    job->started = true;
  }
  return await_answer(job, kTaken, monotonic_ms() + kExchangeMilliseconds);
}

}  // namespace

SpoolerJob* spooler_open(const char* title) {
  SpoolerJob* job = static_cast<SpoolerJob*>(std::calloc(1, sizeof(SpoolerJob)));
  if (job == nullptr) return nullptr;
  const int64_t deadline = monotonic_ms() + kOpenMilliseconds;
  if (!fork_helper(&job->client)) {
    std::free(job);
    return nullptr;
  }
  if (job->client.pid == 0) run_client(title != nullptr ? title : "", job->client.channel);
  if (!await_answer(job, kReady, deadline)) {
    end_client_of(job);
    std::free(job);
    return nullptr;
  }
  return job;
}

bool spooler_send(SpoolerJob* job, const char* bytes, size_t count) {
  while (count > 0 && !job->ended) {
    const size_t part = count < kPartSize ? count : kPartSize;
    if (!send_part(job, bytes, part)) {
      end_client_of(job);
      return false;
    }
    bytes += part;
    count -= part;
  }
  return !job->ended;
}

bool spooler_close(SpoolerJob* job) {
  bool whole = false;
  if (!job->ended) {
    const uint8_t ask = kFinish;
    whole = send_before(job->client.channel, &ask, 1, monotonic_ms() + kExchangeMilliseconds) &&
            await_answer(job, kFinished, monotonic_ms() + kExchangeMilliseconds);
    end_client_of(job);
  }
  std::free(job);
  return whole;
}

bool spooler_supported() { return true; }

#else  // without the spooler's headers there is no spooler destination

struct SpoolerJob {};

SpoolerJob* spooler_open(const char*) { return nullptr; }
bool spooler_send(SpoolerJob*, const char*, size_t) { return false; }
bool spooler_close(SpoolerJob*) { return false; }
bool spooler_supported() { return false; }

#endif  // RAVELO_HAVE_CUPS
