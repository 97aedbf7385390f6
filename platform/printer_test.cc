#include "platform/printer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/program.h"
#include "platform/signals.h"
#include "tests/support/test_support.h"

namespace {

// What the tests write, and what every destination must receive.
void write_sample(PrinterStream* stream) {
  printer_print(stream, "%s\n", "head");
  printer_print(stream, "a\rb\fc");
  printer_print(stream, "\n\n%5d|%-3s|\n", -42, "x");
  printer_print(stream, "%s", std::string(3000, 'L').c_str());  // longer than any buffer
  printer_print(stream, "\n");
}
const std::string kSampleBytes = "head\r\na\rb\fc\r\n\r\n  -42|x  |\r\n" + std::string(3000, 'L') + "\r\n";

TEST(Printer, MemoryStreamTranslatesLineEndsOnly) {
  PrinterStream* stream = open_memory_printer();
  ASSERT_NE(stream, nullptr);
  write_sample(stream);
  size_t size = 0;
  const char* bytes = memory_printer_bytes(stream, &size);
  EXPECT_EQ(std::string(bytes, size), kSampleBytes);
  EXPECT_EQ(close_file(stream), kFileOk);
}

void (*sigpipe_handler())(int) {
  struct sigaction now;
  sigaction(SIGPIPE, nullptr, &now);
  return now.sa_handler;
}

TEST(Printer, FileDestinationGetsTheSameBytesAndIsEmptiedAtTheFirstLine) {
  ScratchDir dir("printer_test");
  const std::string path = dir.file("out.txt");
  const std::string other = dir.file("other.txt");
  const std::string earlier(10000, 'O');  // an earlier, longer print
  std::ofstream(path, std::ios::binary) << earlier;
  std::ofstream(other, std::ios::binary) << "x";
  ASSERT_EQ(setenv("RAVELO_PRINTER", path.c_str(), 1), 0);
  signals_start();  // as each program does first thing
  void (*before)(int) = sigpipe_handler();
  PrinterStream* stream = open_printer("title.txt");
  ASSERT_NE(stream, nullptr);
  // Open, the file is known as the printer's, and it keeps its
  // bytes until the first line goes out; a reader going away must fail a
  // write, not end the program.
  EXPECT_TRUE(printer_is_file(stream, path.c_str()));
  EXPECT_FALSE(printer_is_file(stream, other.c_str()));
  EXPECT_FALSE(printer_is_file(stream, "/nonexistent"));
  EXPECT_EQ(sigpipe_handler(), SIG_IGN);
  printer_print(stream, "no line end yet");
  EXPECT_EQ(read_file(path), earlier);
  EXPECT_EQ(flush_file(stream), kFileOk);
  EXPECT_EQ(read_file(path), "no line end yet");
  printer_print(stream, "\n");
  EXPECT_EQ(read_file(path), "no line end yet\r\n");
  EXPECT_EQ(close_file(stream), kFileOk);
  EXPECT_EQ(sigpipe_handler(), before);

  stream = open_printer("title.txt");
  ASSERT_NE(stream, nullptr);
  write_sample(stream);
  // A line is delivered at its end, before any flush.
  EXPECT_EQ(read_file(path), kSampleBytes);
  printer_print(stream, "tail without line end");
  EXPECT_EQ(flush_file(stream), kFileOk);
  EXPECT_EQ(read_file(path), kSampleBytes + "tail without line end");
  EXPECT_EQ(close_file(stream), kFileOk);
}

TEST(Printer, FifoWithoutReaderCannotBeOpened) {
  // Opening it for writing would wait for a reader as long as none comes.
  ScratchDir dir("printer_test");
  const std::string path = dir.file("fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  ASSERT_EQ(setenv("RAVELO_PRINTER", path.c_str(), 1), 0);
  EXPECT_EQ(open_printer("t"), nullptr);
}

TEST(Printer, PathIsNeverRunAsACommand) {
  ScratchDir dir("printer_test");
  const std::string marker = dir.file("ran");
  const std::string command = "| touch " + marker;
  ASSERT_EQ(setenv("RAVELO_PRINTER", command.c_str(), 1), 0);
  PrinterStream* stream = open_printer("t");
  if (stream != nullptr) close_file(stream);  // a file of that odd name is fine
  unlink(command.c_str());
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST(Printer, UnopenablePathFails) {
  ASSERT_EQ(setenv("RAVELO_PRINTER", "/nonexistent-dir/printer.txt", 1), 0);
  EXPECT_EQ(open_printer("t"), nullptr);
}

TEST(Printer, ProgramEndClosesOpenStreams) {
  ScratchDir dir("printer_test");
  const std::string path = dir.file("hook.txt");
  ASSERT_EQ(setenv("RAVELO_PRINTER", path.c_str(), 1), 0);
  PrinterStream* stream = open_printer("t");
  ASSERT_NE(stream, nullptr);
  printer_print(stream, "pending");
  run_exit_hooks();  // what exit_program does before the process ends
  EXPECT_EQ(read_file(path), "pending");
}

TEST(Printer, SpoolerThatNeverAnswersFailsInsteadOfHanging) {
  if (!printer_has_spooler_support()) GTEST_SKIP() << "built without the print spooler headers";
  // A server that accepts connections and never says a word.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  ASSERT_EQ(unsetenv("RAVELO_PRINTER"), 0);
  ASSERT_EQ(setenv("CUPS_SERVER", server.c_str(), 1), 0);
  ASSERT_EQ(setenv("PRINTER", "AnyQueue", 1), 0);
  EXPECT_EQ(open_printer("t"), nullptr);
  close(listener);
}

}  // namespace
