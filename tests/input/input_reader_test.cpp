// The input reader against real event records written into FIFOs and files under a temporary
// sysroot, in the 64-bit (24-byte) and 32-bit (16-byte) layouts, read the way the run loop reads
// them: whenever poll() reports a device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input/input_reader.h"
#include "support/temp_dir.h"

namespace zanli::test {
namespace {

using B = ButtonCode;

constexpr std::uint16_t SYN = 0, KEY = 1, ABS = 3;

struct Ev {
  std::uint16_t type, code;
  std::int32_t value;
};

// One kernel record; the time stamp words hold junk the reader must skip.
std::string record(RecordLayout layout, Ev e) {
  std::string bytes(layout.size, '\x5a');
  std::memcpy(bytes.data() + layout.type_offset, &e.type, 2);
  std::memcpy(bytes.data() + layout.type_offset + 2, &e.code, 2);
  std::memcpy(bytes.data() + layout.type_offset + 4, &e.value, 4);
  return bytes;
}

std::string records(RecordLayout layout, const std::vector<Ev>& events) {
  std::string bytes;
  for (const Ev& e : events) bytes += record(layout, e);
  return bytes;
}

// One wait of the run loop: poll() over the open devices, then each reported device read.
// Returns false when poll() reported nothing within the timeout.
bool poll_and_read(InputReader& reader, int timeout_ms = 20000) {
  std::vector<pollfd> entries;
  std::vector<std::size_t> index;
  for (std::size_t i = 0; i < reader.descriptors().size(); ++i) {
    if (reader.descriptors()[i] < 0) continue;
    entries.push_back({reader.descriptors()[i], POLLIN, 0});
    index.push_back(i);
  }
  if (::poll(entries.data(), entries.size(), timeout_ms) <= 0) return false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].revents != 0) reader.read_device(index[i]);
  }
  return true;
}

class InputReaderTest : public ::testing::TestWithParam<RecordLayout> {
 protected:
  InputReaderTest() { ::mkdir(env.sysroot().file("dev").c_str(), 0755); }

  std::string device(int n) const {
    return env.sysroot().file("dev/input/event" + std::to_string(n));
  }
  void make_fifo(int n) {
    ::mkdir(env.sysroot().file("dev/input").c_str(), 0755);
    ASSERT_EQ(::mkfifo(device(n).c_str(), 0600), 0);
  }
  void start() { reader = std::make_unique<InputReader>(channel.sender(), GetParam()); }
  // Writes in one write() each, as the kernel delivers whole records.
  void write_chunks(int fd, const std::vector<std::string>& chunks) {
    for (const std::string& chunk : chunks) {
      ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    }
  }
  // Every button up to and including the sentinel Start.
  std::vector<B> buttons_until_start() {
    std::vector<B> got;
    for (;;) {
      while (auto b = channel.try_receive()) {
        got.push_back(*b);
        if (*b == B::Start) return got;
      }
      if (!poll_and_read(*reader)) break;
    }
    ADD_FAILURE() << "no sentinel";
    return got;
  }
  std::string rec(Ev e) const { return record(GetParam(), e); }

  IsolatedEnvironment env;
  Channel<ButtonCode> channel;
  std::unique_ptr<InputReader> reader;
};

const Ev START{KEY, 315, 1};

TEST_P(InputReaderTest, HatSendsOnEdgesOnly) {
  make_fifo(0);
  start();
  const int fd = ::open(device(0).c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  write_chunks(fd, {records(GetParam(), {{ABS, 16, 1},
                                         {SYN, 0, 0},
                                         {ABS, 16, 1},
                                         {ABS, 16, 0},
                                         {ABS, 16, 1},
                                         {ABS, 16, -1},
                                         {ABS, 16, 1},
                                         {ABS, 16, 0},
                                         {ABS, 17, -1},
                                         {ABS, 17, -1},
                                         {ABS, 17, 1},
                                         {ABS, 17, 0},
                                         {ABS, 0, 255},
                                         {ABS, 1, -255},
                                         START})});
  EXPECT_EQ(buttons_until_start(),
            (std::vector<B>{B::Right, B::Right, B::Left, B::Right, B::Up, B::Down, B::Start}));
  ::close(fd);
}

TEST_P(InputReaderTest, KeysSendOnPressAndAutorepeat) {
  make_fifo(0);
  start();
  const int fd = ::open(device(0).c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Each record in its own write, so the reader also sees records one pass at a time.
  write_chunks(fd, {rec({KEY, 108, 1}), rec({KEY, 108, 2}), rec({KEY, 108, 2}), rec({KEY, 108, 0}),
                    rec({KEY, 306, 1}), rec({KEY, 309, 1}), rec({KEY, 305, 1}), rec({KEY, 304, 1}),
                    rec({KEY, 308, 1}), rec({KEY, 307, 1}), rec({KEY, 28, 1}), rec({KEY, 1, 1}),
                    rec(START)});
  EXPECT_EQ(buttons_until_start(), (std::vector<B>{B::Down, B::Down, B::Down, B::A, B::B, B::X,
                                                   B::Y, B::A, B::B, B::Start}));
  ::close(fd);
}

TEST_P(InputReaderTest, TriggersAbove128) {
  make_fifo(0);
  start();
  const int fd = ::open(device(0).c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  write_chunks(fd, {records(GetParam(), {{ABS, 2, 128},
                                         {ABS, 2, 129},
                                         {ABS, 2, 200},
                                         {ABS, 2, 200},
                                         {ABS, 2, 200},
                                         {ABS, 5, 128},
                                         {ABS, 5, 129},
                                         START})});
  EXPECT_EQ(buttons_until_start(), (std::vector<B>{B::L2, B::L2, B::L2, B::L2, B::R2, B::Start}));
  ::close(fd);
}

TEST_P(InputReaderTest, PartialTrailingRecordIsDropped) {
  make_fifo(0);
  start();
  const int fd = ::open(device(0).c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // One record and part of the next arrive in one read (40 bytes on 64-bit).
  const std::string partial =
      rec({KEY, 307, 1}) + rec({KEY, 305, 1}).substr(0, GetParam().size - 8);
  write_chunks(fd, {partial});
  ASSERT_TRUE(poll_and_read(*reader));
  EXPECT_EQ(channel.try_receive(), B::Y);
  EXPECT_FALSE(channel.try_receive());
  write_chunks(fd, {rec({KEY, 308, 1}), rec(START)});
  EXPECT_EQ(buttons_until_start(), (std::vector<B>{B::X, B::Start}));
  ::close(fd);
}

TEST_P(InputReaderTest, AllDevicesAreReadAndOpeningsReported) {
  make_fifo(2);
  env.sysroot().write("dev/input/event7",
                      records(GetParam(), {{KEY, 316, 1}, {KEY, 115, 1}, {KEY, 114, 2}}));
  testing::internal::CaptureStdout();
  start();
  const std::string opened = testing::internal::GetCapturedStdout();
  const int fd = ::open(device(2).c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  write_chunks(fd, {rec({KEY, 14, 1}), rec({KEY, 57, 1}), rec(START)});
  std::vector<B> got;
  testing::internal::CaptureStdout();  // the file's end reads as a device gone
  while (got.size() < 6 && poll_and_read(*reader)) {
    while (auto b = channel.try_receive()) got.push_back(*b);
  }
  testing::internal::GetCapturedStdout();
  // The FIFO's records may come before or after the file's, each device in its own order.
  const std::vector<B> file_part{B::Menu, B::VolumeUp, B::VolumeDown};
  const std::vector<B> fifo_part{B::Backspace, B::Space, B::Start};
  std::vector<B> from_file, from_fifo;
  for (B b : got) {
    (std::find(file_part.begin(), file_part.end(), b) != file_part.end() ? from_file : from_fifo)
        .push_back(b);
  }
  EXPECT_EQ(from_file, file_part);
  EXPECT_EQ(from_fifo, fifo_part);
  EXPECT_EQ(opened, "[Input] Opened input device: " + device(2) +
                        "\n[Input] Opened input device: " + device(7) + "\n");
  ::close(fd);
}

}  // namespace
}  // namespace zanli::test

namespace zanli {
// The value in the test's name, beside the one layout_name gives it.
void PrintTo(const RecordLayout& layout, std::ostream* out) {
  *out << layout.size << "-byte records";
}
}  // namespace zanli

namespace zanli::test {
namespace {

std::string layout_name(const ::testing::TestParamInfo<RecordLayout>& param_info) {
  return "Records" + std::to_string(param_info.param.size);
}
INSTANTIATE_TEST_SUITE_P(Layouts, InputReaderTest,
                         ::testing::Values(RecordLayout::word64(), RecordLayout::word32()),
                         layout_name);

TEST(InputReader, WithoutDevicesItSaysSo) {
  IsolatedEnvironment env;
  Channel<ButtonCode> channel;
  testing::internal::CaptureStdout();
  const InputReader reader(channel.sender());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Input] No /dev/input/event* devices found.\n");
  EXPECT_FALSE(reader.any_open());
}

// A device that hung up (its writer closed) or ended (a file read to its end) would make every
// poll() return at once: it is closed and left out, with one line, and the others stay.
TEST(InputReader, DeviceThatIsGoneIsClosedOnce) {
  IsolatedEnvironment env;
  ::mkdir(env.sysroot().file("dev").c_str(), 0755);
  ::mkdir(env.sysroot().file("dev/input").c_str(), 0755);
  const std::string fifo = env.sysroot().file("dev/input/event1");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  env.sysroot().write("dev/input/event4", "");
  Channel<ButtonCode> channel;
  testing::internal::CaptureStdout();
  InputReader reader(channel.sender());
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ::close(writer);
  ASSERT_TRUE(poll_and_read(reader));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Input] Input device gone: " + fifo + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[Input] Input device gone: " + env.sysroot().file("dev/input/event4")),
            std::string::npos)
      << out;
  EXPECT_FALSE(reader.any_open());
  EXPECT_FALSE(poll_and_read(reader, 0));
  EXPECT_FALSE(channel.try_receive());
}

TEST(InputRecord, PlatformLayoutIsTheKernelRecordSize) {
  EXPECT_EQ(RecordLayout::platform().size, sizeof(long) == 8 ? 24u : 16u);
}

}  // namespace
}  // namespace zanli::test
