// tests/support/FakePPDServer.h - a print server on loopback that serves
// queues' PPDs as the scheduler does (GET /printers/QUEUE.ppd, "not
// modified" to an If-Modified-Since at or after the PPD's time, HTTP/1.1
// answers in the order of the requests, the connection kept), for the
// pipelined fetch of a listing.  One of its connections (the first unless
// told) may misbehave on purpose; every other one behaves:
//   DropAfter5       answers five requests, then closes the connection
//   SilentAfter5     answers five requests, then reads and never answers
//   NotModifiedFirst answers the first request "not modified" whatever it
//                    asked (an answer that is not that request's)
//   ChunkedFirst     answers the first request with a chunked body (and a
//                    Content-Length that the chunks do not match)
// and, told so, every connection closes halfway through a PPD sent whole
// when the next request is there, as the scheduler does.
// The server's clock is its own (the Date of each answer), moved by the
// test, so that a changed PPD is newer than the copy's time.  Before its
// first answer on a connection it waits (up to 300 ms) until two
// requests are there, so that mostWaiting() tells a client that sends
// several before it reads from one that sends one at a time.  Bounded:
// each connection is served at most kLifetime; the destructor stops it.
#ifndef TESTS_SUPPORT_FAKEPPDSERVER_H
#define TESTS_SUPPORT_FAKEPPDSERVER_H

#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakePPDServer {
public:
  enum class Mode { Behaves, DropAfter5, SilentAfter5, NotModifiedFirst, ChunkedFirst };
  static constexpr std::chrono::seconds kLifetime{15};

  // mode for the connection numbered misbehaving (from 0), the others behave.
  explicit FakePPDServer(Mode mode = Mode::Behaves, int misbehaving = 0) : first_(mode), misbehaving_(misbehaving) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~FakePPDServer() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread &t : served_) t.join();
    if (listener_ >= 0) close(listener_);
  }
  FakePPDServer(const FakePPDServer &) = delete;
  FakePPDServer &operator=(const FakePPDServer &) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  // The PPD of queue names maker, changed at the server's clock now.
  void setMaker(const std::string &queue, const std::string &maker) {
    std::lock_guard<std::mutex> lock(mutex_);
    ppds_[queue] = {maker, clock_};
  }
  static std::string ppdOf(const std::string &maker) {
    return "*PPD-Adobe: \"4.3\"\n*Manufacturer: \"" + maker + "\"\n*NickName: \"" + maker + " Model\"\n";
  }
  // As the scheduler does: a connection whose next request is there while
  // a PPD is sent whole is closed halfway through that PPD.
  void cutFilesWhenPipelined() { cuts_ = true; }
  // The server's clock moves on.
  void advance(long seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ += seconds;
  }
  int answered(int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    return answered_[status];
  }
  int connections() const { return connections_; }
  // The most requests it had at once before it answered one (0 again
  // with resetMostWaiting).
  int mostWaiting() const { return mostWaiting_; }
  void resetMostWaiting() { mostWaiting_ = 0; }

private:
  using Clock = std::chrono::steady_clock;
  struct PPD {
    std::string maker;
    long modified = 0;
  };

  void acceptLoop() {
    while (!stop_) {
      pollfd p = {listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Mode mode = connections_++ == misbehaving_ ? first_ : Mode::Behaves;
      served_.emplace_back([this, fd, mode] { serve(fd, mode); });
    }
  }

  bool expired(Clock::time_point start) const { return stop_ || Clock::now() - start > kLifetime; }

  // More bytes into buffer, waiting at most wait; false when the client
  // went or the time is up.
  bool readSome(int fd, std::string *buffer, Clock::time_point start,
                std::chrono::milliseconds wait = std::chrono::milliseconds(50)) {
    pollfd p = {fd, POLLIN, 0};
    if (expired(start)) return false;
    if (poll(&p, 1, int(wait.count())) <= 0) return true;
    char chunk[65536];
    ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer->append(chunk, std::size_t(got));
    return true;
  }

  static std::size_t requestsIn(const std::string &buffer) {
    std::size_t count = 0;
    for (std::size_t at = buffer.find("\r\n\r\n"); at != std::string::npos; at = buffer.find("\r\n\r\n", at + 4))
      ++count;
    return count;
  }

  static void sendAll(int fd, const std::string &bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += std::size_t(n);
    }
  }

  std::string date(long at) const {
    char text[256];
    httpGetDateString2(time_t(kEpoch + at), text, sizeof text);
    return text;
  }

  // The answer to one request (its header).
  std::string answer(const std::string &request, Mode mode, bool first) {
    std::size_t space = request.find(' ', 4);
    std::string resource = request.substr(4, space - 4);
    std::string since;
    for (std::size_t at = request.find("\r\n"); at != std::string::npos && at + 2 < request.size();) {
      std::size_t end = request.find("\r\n", at + 2);
      std::string line = request.substr(at + 2, end - at - 2);
      if (strncasecmp(line.c_str(), "If-Modified-Since:", 18) == 0) since = line.substr(18);
      at = end;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::string head = "HTTP/1.1 ";
    std::string queue;
    if (resource.rfind("/printers/", 0) == 0 && resource.size() > 14) queue = resource.substr(10, resource.size() - 14);
    auto found = ppds_.find(queue);
    int status;
    std::string body, extra;
    if (found == ppds_.end()) {
      status = 404;
      body = "no such PPD\n";
    } else if ((mode == Mode::NotModifiedFirst && first) ||
               (!since.empty() && httpGetDateTime(since.c_str()) >= time_t(kEpoch + found->second.modified))) {
      status = 304;
    } else {
      status = 200;
      body = ppdOf(found->second.maker);
    }
    ++answered_[status];
    head += std::to_string(status) + (status == 200 ? " OK" : status == 304 ? " Not Modified" : " Not Found");
    head += "\r\nDate: " + date(clock_) + "\r\n";
    if (mode == Mode::ChunkedFirst && first && status == 200) {
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", body.size());
      body = size + body + "\r\n0\r\n\r\n";
      return head + "Transfer-Encoding: chunked\r\nContent-Length: " + std::to_string(body.size() - 5) + "\r\n\r\n" +
             body;
    }
    return head + "Content-Length: " + std::to_string(status == 304 ? 0 : body.size()) + "\r\n\r\n" + body;
  }

  void serve(int fd, Mode mode) {
    Clock::time_point start = Clock::now();
    std::string buffer;
    int answers = 0;
    // Before the first answer: until two requests are there, or 300 ms.
    while (requestsIn(buffer) < 2 && Clock::now() - start < std::chrono::milliseconds(300))
      if (!readSome(fd, &buffer, start)) break;
    while (!expired(start)) {
      std::size_t end = buffer.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (!readSome(fd, &buffer, start)) break;
        continue;
      }
      mostWaiting_ = std::max<int>(mostWaiting_, int(requestsIn(buffer)));
      if ((mode == Mode::DropAfter5 || mode == Mode::SilentAfter5) && answers == 5) {
        if (mode == Mode::SilentAfter5)
          while (readSome(fd, &buffer, start)) buffer.clear();
        break;
      }
      std::string request = buffer.substr(0, end + 4);
      buffer.erase(0, end + 4);
      std::string reply = answer(request, mode, answers == 0);
      if (cuts_ && reply.compare(0, 12, "HTTP/1.1 200") == 0 && requestsIn(buffer) > 0) {
        sendAll(fd, reply.substr(0, reply.find("\r\n\r\n") + 4 + 10));
        break;
      }
      sendAll(fd, reply);
      ++answers;
    }
    close(fd);
  }

  static constexpr long kEpoch = 1700000000;
  Mode first_;
  int misbehaving_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> mostWaiting_{0};
  std::atomic<bool> cuts_{false};
  std::mutex mutex_;
  std::map<std::string, PPD> ppds_;
  std::map<int, int> answered_;
  long clock_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> served_;
};

#endif
