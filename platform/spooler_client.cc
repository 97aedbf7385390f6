#include "platform/spooler_client.h"

#ifdef RAVELO_HAVE_CUPS

#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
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

#include "platform/posix_io.h"
#include "platform/signals.h"

namespace {

constexpr size_t kTitleSize = 256;
constexpr size_t kBlockStep = 1024;

// A block of bytes that grows as they are appended.
struct ByteBlock {
  char* data;
  size_t size;
  size_t room;
};

// Appends count bytes, growing the block as needed, unless that would take
// it beyond limit bytes. False when it would, or memory is exhausted.
bool append_bytes(ByteBlock* block, const char* bytes, size_t count, size_t limit) {
  if (count > limit - block->size) return false;
  if (block->size + count > block->room) {
    size_t room = block->room != 0 ? block->room : kBlockStep;
    while (room < block->size + count) room *= 2;
    char* grown = static_cast<char*>(std::realloc(block->data, room));
    if (grown == nullptr) return false;
    block->data = grown;
    block->room = room;
  }
  std::memcpy(block->data + block->size, bytes, count);
  block->size += count;
  return true;
}

}  // namespace

struct SpoolerJob {
  http_t* http;  // our own connection, with short time-outs
  cups_dest_t* dest;
  int job_id;  // 0 until the first bytes go out
  char title[kTitleSize];
};

namespace {

// The spooler library, loaded on first use. Its headers give the types; the
// calls go through these pointers, so ravelo itself does not link it.
struct CupsLibrary {
  bool loaded;
  decltype(&httpConnect2) http_connect2;
  decltype(&httpClose) http_close;
  decltype(&httpSetTimeout) http_set_timeout;
  decltype(&cupsServer) cups_server;
  decltype(&ippPort) ipp_port;
  decltype(&cupsEncryption) cups_encryption;
  decltype(&cupsGetNamedDest) cups_get_named_dest;
  decltype(&cupsAddDest) cups_add_dest;
  decltype(&cupsAddOption) cups_add_option;
  decltype(&cupsFreeDests) cups_free_dests;
  decltype(&cupsCreateJob) cups_create_job;
  decltype(&cupsStartDocument) cups_start_document;
  decltype(&cupsWriteRequestData) cups_write_request_data;
  decltype(&cupsFinishDocument) cups_finish_document;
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
             find_symbol(library, "cupsAddDest", &c.cups_add_dest) &&
             find_symbol(library, "cupsAddOption", &c.cups_add_option) &&
             find_symbol(library, "cupsFreeDests", &c.cups_free_dests) &&
             find_symbol(library, "cupsCreateJob", &c.cups_create_job) &&
             find_symbol(library, "cupsStartDocument", &c.cups_start_document) &&
             find_symbol(library, "cupsWriteRequestData", &c.cups_write_request_data) &&
             find_symbol(library, "cupsFinishDocument", &c.cups_finish_document) &&
             find_symbol(library, "cupsCancelJob2", &c.cups_cancel_job2);
  return c.loaded ? &g_cups : nullptr;
}

// How long one exchange with the spooler may stay silent.
constexpr int kConnectMilliseconds = 2000;
constexpr double kRequestSeconds = 2.0;

// Opening the printer, from the first request to a connection ready for the
// job, ends within this time, however the server answers. A silence limit
// alone is not enough: a server that sends a byte now and then, or a header
// line that never ends, keeps the library reading (and reconnecting) for
// minutes.
constexpr int64_t kOpenMilliseconds = 3000;

// The most that a destination, with its options, may take on its way back
// from the look-up.
constexpr size_t kMaxDestinationBytes = 1 << 20;

// Called when a request has waited kRequestSeconds: 0 gives it up.
int give_up_waiting(http_t*, void*) { return 0; }

bool append_string(ByteBlock* block, const char* text) {
  if (text == nullptr) text = "";
  return append_bytes(block, text, std::strlen(text) + 1, kMaxDestinationBytes);
}

// The destination as it travels from the look-up: its name, the number of
// options, then each option's name and value, every one a string with its
// terminating NUL. An instance (a name after "/") has done its part once its
// options are among these: the job goes to the queue by its name.
bool put_destination(ByteBlock* block, const cups_dest_t* dest) {
  char count[16];
  std::snprintf(count, sizeof count, "%d", dest->num_options);
  if (!append_string(block, dest->name) || !append_string(block, count)) return false;
  for (int i = 0; i < dest->num_options; ++i) {
    if (!append_string(block, dest->options[i].name) || !append_string(block, dest->options[i].value)) {
      return false;
    }
  }
  return true;
}

// The next string of a record, or nullptr when the record holds no whole one.
const char* take_string(const char** at, const char* end) {
  if (*at >= end) return nullptr;
  const void* nul = std::memchr(*at, '\0', static_cast<size_t>(end - *at));
  if (nul == nullptr) return nullptr;
  const char* text = *at;
  *at = static_cast<const char*>(nul) + 1;
  return text;
}

// Rebuilds the destination from its record; nullptr when the record is not
// whole.
cups_dest_t* take_destination(const CupsLibrary* cups, const char* data, size_t size) {
  const char* at = data;
  const char* end = data + size;
  const char* name = take_string(&at, end);
  const char* count_text = take_string(&at, end);
  if (name == nullptr || name[0] == '\0' || count_text == nullptr) return nullptr;
  char* count_end = nullptr;
  const long count = std::strtol(count_text, &count_end, 10);
  if (count_end == count_text || *count_end != '\0' || count < 0 || count > INT32_MAX) return nullptr;
  cups_dest_t* dest = nullptr;
  if (cups->cups_add_dest(name, nullptr, 0, &dest) != 1 || dest == nullptr) {
    cups->cups_free_dests(1, dest);
    return nullptr;
  }
  for (long i = 0; i < count; ++i) {
    const char* option = take_string(&at, end);
    const char* value = take_string(&at, end);
    if (option == nullptr || value == nullptr) {
      cups->cups_free_dests(1, dest);
      return nullptr;
    }
    dest->num_options = cups->cups_add_option(option, value, dest->num_options, &dest->options);
  }
  if (at != end) {
    cups->cups_free_dests(1, dest);
    return nullptr;
  }
  return dest;
}

// The look-up itself, in a child process of its own: the library asks the
// server for the default destination (or the one that the environment or
// the user's options name) and the child writes it to out. The child never
// returns; a child that outlives its parent ends by its own alarm.
[[noreturn]] void look_up_in_child(const CupsLibrary* cups, int out) {
  // The parent's handlers clean up after the parent; the child has nothing
  // of its own to clean up, so a signal simply ends it.
  signals_default_in_child();
  alarm(static_cast<unsigned>(kOpenMilliseconds / 1000 + 2));
  http_t* http = cups->http_connect2(cups->cups_server(), cups->ipp_port(), nullptr, AF_UNSPEC,
                                     cups->cups_encryption(), 1, kConnectMilliseconds, nullptr);
  if (http == nullptr) _exit(1);
  cups->http_set_timeout(http, kRequestSeconds, give_up_waiting, nullptr);
  cups_dest_t* dest = cups->cups_get_named_dest(http, nullptr, nullptr);
  // What the child took is given back before it ends, so that a memory
  // checker that follows the child finds nothing lost.
  cups->http_close(http);
  if (dest == nullptr) _exit(1);
  ByteBlock record{};
  const bool sent = put_destination(&record, dest) && write_all(out, record.data, record.size);
  cups->cups_free_dests(1, dest);
  std::free(record.data);
  _exit(sent ? 0 : 1);
}

// Reads what the child writes until its end; false at the deadline, on an
// error or when the record is too large.
bool read_until_end(int in, int64_t deadline, ByteBlock* record) {
  for (;;) {
    const int64_t left = deadline - monotonic_ms();
    if (left <= 0) return false;
    pollfd ready{};
    ready.fd = in;
    ready.events = POLLIN;
    const int count = poll(&ready, 1, static_cast<int>(left));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::read(in, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!append_bytes(record, chunk, static_cast<size_t>(n), kMaxDestinationBytes)) return false;
  }
}

// The library's look-up holds no deadline of its own: it reads for as long
// as bytes keep coming and reconnects after a reply it cannot parse. So it
// runs in a child process that is ended at the deadline, and what comes back
// is only the destination's record, checked here.
cups_dest_t* look_up_destination(const CupsLibrary* cups, int64_t deadline) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
  const pid_t child = fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return nullptr;
  }
  if (child == 0) {
    ::close(ends[0]);
    look_up_in_child(cups, ends[1]);
  }
  ::close(ends[1]);
  ByteBlock record{};
  const bool whole = read_until_end(ends[0], deadline, &record);
  ::close(ends[0]);
  // Done or given up, the child goes now: no look-up outlives the opening.
  kill(child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  cups_dest_t* dest = whole ? take_destination(cups, record.data, record.size) : nullptr;
  std::free(record.data);
  return dest;
}

}  // namespace

SpoolerJob* spooler_open(const char* title) {
  const CupsLibrary* cups = load_cups();
  if (cups == nullptr) return nullptr;
  const int64_t deadline = monotonic_ms() + kOpenMilliseconds;
  cups_dest_t* dest = look_up_destination(cups, deadline);
  if (dest == nullptr) return nullptr;
  // The job's own connection, within what is left of the deadline. The
  // library's default connection would wait about a minute on a server
  // that accepts and never answers; ours gives up soon.
  const int64_t left = deadline - monotonic_ms();
  http_t* http = nullptr;
  if (left > 0) {
    http = cups->http_connect2(cups->cups_server(), cups->ipp_port(), nullptr, AF_UNSPEC,
                               cups->cups_encryption(), 1,
                               left < kConnectMilliseconds ? static_cast<int>(left) : kConnectMilliseconds,
                               nullptr);
  }
  if (http == nullptr) {
    cups->cups_free_dests(1, dest);
    return nullptr;
  }
  cups->http_set_timeout(http, kRequestSeconds, give_up_waiting, nullptr);
  SpoolerJob* job = static_cast<SpoolerJob*>(std::calloc(1, sizeof(SpoolerJob)));
  if (job == nullptr) {
    cups->cups_free_dests(1, dest);
    cups->http_close(http);
    return nullptr;
  }
  job->http = http;
  job->dest = dest;
  std::snprintf(job->title, sizeof job->title, "%s", title != nullptr ? title : "");
  return job;
}

namespace {

// Creates the job and starts its one document when the first bytes go out.
bool start_job(SpoolerJob* job) {
  const CupsLibrary* cups = &g_cups;
  job->job_id = cups->cups_create_job(job->http, job->dest->name, job->title, job->dest->num_options,
                                      job->dest->options);
  if (job->job_id <= 0) {
    job->job_id = 0;
    return false;
  }
  if (cups->cups_start_document(job->http, job->dest->name, job->job_id, job->title, CUPS_FORMAT_TEXT,
                                1) != HTTP_STATUS_CONTINUE) {
    cups->cups_cancel_job2(job->http, job->dest->name, job->job_id, 1);
    job->job_id = 0;
    return false;
  }
  return true;
}

}  // namespace

bool spooler_send(SpoolerJob* job, const char* bytes, size_t count) {
  if (job->job_id == 0 && !start_job(job)) return false;
  return g_cups.cups_write_request_data(job->http, bytes, count) == HTTP_STATUS_CONTINUE;
}

bool spooler_close(SpoolerJob* job) {
  const CupsLibrary* cups = &g_cups;
  bool whole = true;
  if (job->job_id != 0) {
    if (cups->cups_finish_document(job->http, job->dest->name) > IPP_STATUS_OK_EVENTS_COMPLETE) {
      // A job whose document did not arrive whole must not wait in the queue.
      cups->cups_cancel_job2(job->http, job->dest->name, job->job_id, 1);
      whole = false;
    }
  }
  cups->cups_free_dests(1, job->dest);
  cups->http_close(job->http);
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
