// tests/support/FakePrintServer.h - a print server on loopback that
// misbehaves on purpose, for the host's give-up rule.
//
// It listens on 127.0.0.1 (a port the kernel picks) on a thread of its own
// and serves each connection in one way:
//   Silent     reads what comes and never answers
//   Trickle    answers with a header line that never ends, one byte a second
//   DropMidJob answers the first request (a Create-Job: job 7) and closes the
//              connection halfway through the next one's document
//   StallMidJob answers the first request, then stops reading the next one
//   SlowReader answers the first request, then takes the next one's
//              document 64 KiB every quarter second and answers it
// Bounded: every connection is served for at most kLifetime, and the
// destructor stops the server and joins its threads.
#ifndef TESTS_SUPPORT_FAKEPRINTSERVER_H
#define TESTS_SUPPORT_FAKEPRINTSERVER_H

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

class FakePrintServer {
public:
  enum class Mode { Silent, Trickle, DropMidJob, StallMidJob, SlowReader };
  static constexpr std::chrono::seconds kLifetime{15};

  explicit FakePrintServer(Mode mode) : mode_(mode) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (mode == Mode::SlowReader && listener_ >= 0) {
      // A small window, as a slow link gives: the client's bytes leave it
      // only as fast as they are read.
      int size = 16384;
      setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~FakePrintServer() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread &t : served_) t.join();
    if (listener_ >= 0) close(listener_);
  }
  FakePrintServer(const FakePrintServer &) = delete;
  FakePrintServer &operator=(const FakePrintServer &) = delete;

  // "127.0.0.1:PORT", for cupsSetServer; 0 as the port when it could not listen.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  // The document bytes a SlowReader took.
  long documentBytes() const { return documentBytes_; }

private:
  using Clock = std::chrono::steady_clock;

  void acceptLoop() {
    while (!stop_) {
      pollfd p = {listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) served_.emplace_back([this, fd] { serve(fd); });
    }
  }

  bool expired(Clock::time_point start) const { return stop_ || Clock::now() - start > kLifetime; }

  // Reads into buffer until it holds the end of a header; false when the
  // client went or the time is up.
  bool readHeader(int fd, std::string *buffer, Clock::time_point start) {
    while (buffer->find("\r\n\r\n") == std::string::npos) {
      if (!readSome(fd, buffer, 65536, start)) return false;
    }
    return true;
  }

  bool readSome(int fd, std::string *buffer, std::size_t most, Clock::time_point start) {
    while (!expired(start)) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      std::vector<char> chunk(most);
      ssize_t got = recv(fd, chunk.data(), chunk.size(), 0);
      if (got <= 0) return false;
      buffer->append(chunk.data(), static_cast<std::size_t>(got));
      return true;
    }
    return false;
  }

  static long contentLength(const std::string &header) {
    std::string lower;
    for (char c : header) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t at = lower.find("content-length:");
    return at == std::string::npos ? -1 : std::strtol(lower.c_str() + at + 15, nullptr, 10);
  }

  static void sendAll(int fd, const std::string &bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  // A successful IPP response to the request whose body starts body: job 7.
  static std::string ippAnswer(const std::string &body) {
    std::string ipp = {'\x02', '\x00', '\x00', '\x00'};
    ipp += body.size() >= 8 ? body.substr(4, 4) : std::string("\0\0\0\1", 4);
    auto attribute = [&ipp](char tag, const std::string &name, const std::string &value) {
      ipp += tag;
      ipp += static_cast<char>(name.size() >> 8);
      ipp += static_cast<char>(name.size() & 0xFF);
      ipp += name;
      ipp += static_cast<char>(value.size() >> 8);
      ipp += static_cast<char>(value.size() & 0xFF);
      ipp += value;
    };
    ipp += '\x01';
    attribute('\x47', "attributes-charset", "utf-8");
    attribute('\x48', "attributes-natural-language", "en");
    ipp += '\x02';
    attribute('\x21', "job-id", std::string("\0\0\0\7", 4));
    ipp += '\x03';
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(ipp.size()) +
           "\r\n\r\n" + ipp;
  }

  // Reads one request's header, says "continue" when asked to, and returns
  // what came after the header.
  bool takeHeader(int fd, std::string *rest, long *length, Clock::time_point start) {
    std::string buffer = *rest;
    if (!readHeader(fd, &buffer, start)) return false;
    std::size_t end = buffer.find("\r\n\r\n") + 4;
    std::string header = buffer.substr(0, end);
    *rest = buffer.substr(end);
    *length = contentLength(header);
    if (header.find("100-continue") != std::string::npos) sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    return true;
  }

  void serve(int fd) {
    Clock::time_point start = Clock::now();
    std::string rest;
    long length = 0;
    switch (mode_) {
      case Mode::Silent:
        while (readSome(fd, &rest, 65536, start)) rest.clear();
        break;
      case Mode::Trickle:
        if (!takeHeader(fd, &rest, &length, start)) break;
        sendAll(fd, "HTTP/1.1 200 OK\r\nX-Slow: ");
        while (!expired(start)) {
          sendAll(fd, "a");
          for (int i = 0; i < 20 && !expired(start); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        break;
      case Mode::DropMidJob:
      case Mode::StallMidJob:
      case Mode::SlowReader: {
        // The Create-Job, answered.
        if (!takeHeader(fd, &rest, &length, start)) break;
        while (static_cast<long>(rest.size()) < length)
          if (!readSome(fd, &rest, 65536, start)) break;
        sendAll(fd, ippAnswer(rest));
        rest.erase(0, static_cast<std::size_t>(std::max(0L, length)));
        // The Send-Document.
        if (!takeHeader(fd, &rest, &length, start)) break;
        if (mode_ == Mode::DropMidJob) {
          readSome(fd, &rest, 4096, start);
          break;
        }
        if (mode_ == Mode::StallMidJob) {
          while (!expired(start)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
          break;
        }
        std::string body = rest;
        while (static_cast<long>(body.size()) < length) {
          std::size_t before = body.size();
          if (!readSome(fd, &body, 65536, start)) break;
          documentBytes_ += static_cast<long>(body.size() - before);
          std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        sendAll(fd, ippAnswer(body));
        while (readSome(fd, &rest, 65536, start)) rest.clear();  // until the client goes
        break;
      }
    }
    close(fd);
  }

  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<long> documentBytes_{0};
  std::thread acceptor_;
  std::vector<std::thread> served_;
};

#endif
