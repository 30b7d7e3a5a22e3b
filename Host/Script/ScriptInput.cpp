// Host/Script/ScriptInput.cpp - the script's text, wiped as it is taken.
#include "ScriptInput.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
const std::size_t kReadSize = 4096;
}

ScriptInputBuffer::ScriptInputBuffer(int fd) : fd_(fd), ownsFd_(fd != 0), buffer_(kReadSize) {
  // An empty get area makes the stream's first read call underflow.
  setg(buffer_.data(), buffer_.data(), buffer_.data());
}

ScriptInputBuffer::~ScriptInputBuffer() {
  // The whole buffer is wiped, since it may hold lines read ahead but not yet shown.
  explicit_bzero(buffer_.data(), buffer_.size());
  if (ownsFd_ && fd_ >= 0) close(fd_);
}

ScriptInputBuffer::int_type ScriptInputBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // What the stream has taken is gone before anything else happens.
  explicit_bzero(buffer_.data(), shown_);
  if (shown_ == filled_) {
    shown_ = filled_ = 0;
    if (fd_ < 0) return traits_type::eof();
    ssize_t got;
    do {
      got = read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      setg(buffer_.data(), buffer_.data(), buffer_.data());
      return traits_type::eof();
    }
    filled_ = static_cast<std::size_t>(got);
  }
  // The next line (or what there is of it), and no more.
  char *begin = buffer_.data() + shown_;
  char *end = buffer_.data() + filled_;
  char *newline = static_cast<char *>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
  // The line feed is shown with its line. With "a\nbc\n" read at once, the first call shows bytes
  // 0 and 1 and sets shown_ to 2; the next wipes those and shows bytes 2 to 4.
  if (newline) end = newline + 1;
  shown_ = static_cast<std::size_t>(end - buffer_.data());
  setg(begin, begin, end);
  return traits_type::to_int_type(*gptr());
}

// The istream base is built before buffer_, so it starts without a buffer and is given this one in
// the body.
ScriptInput::ScriptInput() : std::istream(nullptr), buffer_(0) { rdbuf(&buffer_); }

ScriptInput::ScriptInput(const char *path)
    : std::istream(nullptr), buffer_(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY)) {
  rdbuf(&buffer_);
  // This comes after rdbuf, which clears the stream's state.
  if (buffer_.fd_ < 0) setstate(std::ios::failbit);
}
