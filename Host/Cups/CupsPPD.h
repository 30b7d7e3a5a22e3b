// Host/Cups/CupsPPD.h - a queue's own PPD, fetched from its print server
// and kept in a cache folder, so that a dialog reads exactly what drives
// the queue and asks the server again only for a newer copy, keyed by the
// whole server and checked against its record whenever it is read.
#ifndef HOST_CUPS_CUPSPPD_H
#define HOST_CUPS_CUPSPPD_H

#include <cups/cups.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HostMessage.h"

enum class CupsPPDResult {
  Fetched,  // *path names the queue's PPD (fresh from the server, or the cached copy the server says is current)
  None,     // the queue has no PPD (a raw queue, or one the server drives without)
  Failed    // *error says why
};

// Fetches the PPD of queue from the print server libcups is configured
// for into cacheFolder (which must exist and be the user's own).  The copy
// is kept as cacheFolder/SERVER/QUEUE.ppd, SERVER being
// cupsPPDServerFolderName() and QUEUE percent-encoded, beside its record
// QUEUE.record: the server's modification time exactly as the server sent
// it, the copy's size and the XXH3-64 hash of its bytes.  The server is
// asked for a copy newer than that time only when the copy kept is
// exactly the one its record names (the user's own regular file, of that
// size and hash, within the size the PPD library reads); any other (no
// record, damaged, cut, grown, edited, replaced) is fetched whole, and
// neither the local clock nor the file's own times count.  With whole, it
// is fetched whole in any case (a copy as recorded that does not parse).
// A fetch is read into memory first and only a copy that came anew is
// written (atomically), so a failed one never damages the cached copy.
// A queue the server no longer has a PPD for loses its
// cached copy.  *cachedCopy (when given) says whether *path is the copy
// kept before, which the server said is current.  One CupsPPDFetcher, for
// this queue alone.
CupsPPDResult cupsFetchPPD(const std::string &queue, const std::string &cacheFolder, std::string *path,
                           std::string *error, bool whole = false, bool *cachedCopy = nullptr);
// The same with the reason as a window shows it (HostMessage.h).
CupsPPDResult cupsFetchPPD(const std::string &queue, const std::string &cacheFolder, std::string *path,
                           HostMessage *error, bool whole = false, bool *cachedCopy = nullptr);

class CupsConnection;

// The PPDs of many queues, as cupsFetchPPD fetches one, over one kept-alive
// connection to the server: for each queue one GET of /printers/QUEUE.ppd
// with If-Modified-Since the server's time of the copy kept (when that copy
// is as its record names), so that a PPD that has not changed costs one
// round trip and no file; the answer's body is read into memory, and only
// a PPD that came anew is written (atomically, beside its record).
// Each GET is an operation of its own with the whole timeout; once one
// gets no answer in time, the later ones fail at once with the same
// reason.  A server that asks for a password is answered as for every
// request (cupsDoAuthentication asks the host's password callback), as
// libcups's cupsGetFd does.
//
// With plan(), the GETs of the queues to come are pipelined: on a
// connection that is not encrypted, up to kPipelineWindow requests that
// ask with a time are on their way before the first answer is read
// (HTTP/1.1 answers come in the order of the requests), so that a queue
// costs the server's answer rather than a round trip.  A request without
// a time (for a whole PPD) goes alone: the scheduler closes a connection
// whose next request comes while it sends a file, even halfway through it.
// An answer cut short by a close is asked again alone on a new
// connection, once, and the pipeline goes on after it.  Only the plain
// answers are taken from the pipeline: 200 with its length, 304 to a
// request that asked with a time, 404.  Anything else (a password asked
// for, an upgrade, an answer of another version, a chunked or unknown
// body, a 304 to a request that asked with no time, a second close) ends
// the pipeline: the connection is made again and that queue and every
// later one are asked one after another as without plan().  Each answer
// has the whole timeout from when it is waited for (poll on the socket);
// one that does not come in time gives up the rest as above.
class CupsPPDFetcher {
public:
  // cacheFolder as for cupsFetchPPD; the connection is made at the first
  // fetch.
  explicit CupsPPDFetcher(std::string cacheFolder);
  ~CupsPPDFetcher();
  CupsPPDFetcher(const CupsPPDFetcher &) = delete;
  CupsPPDFetcher &operator=(const CupsPPDFetcher &) = delete;

  // As cupsFetchPPD.  printerType is the destination's printer-type as
  // the server gave it ("" when not known): for a printer of the server's
  // own (cupsIsServersOwnPrinter) "not found" means the queue has no PPD;
  // for any other queue (a class, another server's queue, or not known)
  // the PPD is then asked for as libcups's cupsGetPPD3 finds it (on a
  // connection of its own).
  CupsPPDResult fetch(const std::string &queue, const std::string &printerType, std::string *path, HostMessage *error,
                      bool whole = false, bool *cachedCopy = nullptr);

  // The GET of a fetch(queue) without whole, sent now and its answer kept
  // for that fetch, which then asks nothing: so that the GET can go on a
  // thread of its own beside the lookup of the destination (the fetcher
  // used on that thread alone until it is joined).  It writes nothing and
  // makes no folder.  Only a PPD or "not modified" is kept; any other
  // answer (a password asked for, which is never given here, "not found",
  // an error) is dropped with the connection, and fetch() asks again as it
  // would have; a server that does not answer in time is given up as
  // fetch() gives it up.
  void askAhead(const std::string &queue);

  // The queues that fetch() will be asked for next, in this order: their
  // GETs are pipelined as fetch() goes (a fetch of another queue, or a
  // whole one, drops the requests on their way and starts again after it).
  void plan(std::vector<std::string> queues);
  // Begins asking for the PPDs of the queues whose copies are kept for
  // this server (each with If-Modified-Since its copy's time), pipelined on
  // a connection and a thread of its own, while the caller lists the
  // destinations (the server answers them while the caller reads and
  // works on what the listing brought).  The thread
  // takes the calling thread's server, port, encryption and user, asks no
  // password and writes nothing: fetch() takes its answers, for the queues
  // listed, once it has ended; a queue it has no answer for is asked as
  // without it.  The bodies it holds are at most kPrefetchBytes.
  void prefetchKept();
  static constexpr std::size_t kPrefetchBytes = 64u << 20;
  // How many answers the prefetch had (for tests).
  std::size_t prefetchedAnswers() const { return prefetchedAnswers_; }
  // How many requests the pipeline has on their way at most.
  static constexpr std::size_t kPipelineWindow = 16;
  // How many answers came through the pipeline, and whether it ended
  // because of an answer it does not take (for tests).
  std::size_t pipelinedAnswers() const { return pipelinedAnswers_; }
  bool pipelineGaveWay() const { return pipelineGaveWay_; }

private:
  // One GET of resource (If-Modified-Since since, unless ""), the body of
  // a 200 in *body; a password asked for is asked of the host's source
  // unless authenticate is false.
  http_status_t get(const std::string &resource, const char *since, std::string *body, bool authenticate = true);
  // A queue's answer, and the request it answered.
  struct Answer;
  // One GET of queue's PPD alone (If-Modified-Since its copy kept in
  // folder, unless whole), on the connection there is, into *answer; false
  // when the server gave no answer in time (the fetcher then gives it up).
  bool askAlone(const std::string &folder, const std::string &queue, bool whole, bool authenticate, Answer *answer);
  // A planned queue's request: the copy kept when it was sent, and the
  // time it asked with.
  struct Sent;
  // The pipeline's answer for queue, when it is the next planned and the
  // pipeline takes it: its request in *sent, the status, body and Date.
  // False when the queue must be asked alone (the pipeline is then ended).
  bool pipelined(const std::string &queue, bool whole, const Sent **sent, http_status_t *status, std::string *body,
                 std::string *date);
  bool sendPlanned();
  // 1 with the answer (*closes when the server closes the connection
  // after it), 0 when it is not one the pipeline takes, -1 when none came
  // (closed, or the time ran out).
  int readAnswer(const Sent &sent, http_status_t *status, std::string *body, std::string *date, bool *closes);
  bool receiveMore();
  // Ends the pipeline: the requests on their way dropped with the
  // connection (made again unless the server gave no answer in time);
  // forGood, no more pipelining on it.
  void dropPipeline(bool forGood);
  std::string cacheFolder_, folder_;
  std::unique_ptr<CupsConnection> connection_;
  bool used_ = false;  // a request has been answered on the connection
  bool gaveUp_ = false;
  HostMessage givenUp_;
  // What an answer (or a prefetched one) gives: the copy kept or written.
  CupsPPDResult fetched(const std::string &queue, const std::string &printerType, const Answer &answer,
                        std::string *path, HostMessage *error, bool whole, bool *cachedCopy);
  void finishPrefetch();
  void runPrefetch(std::vector<std::string> queues, std::string server, int port, http_encryption_t encryption,
                   std::string user);
  std::thread prefetch_;
  int cancelPipe_[2] = {-1, -1};              // a byte in it ends the prefetch (the listing failed)
  int cancelFd_ = -1;                         // the prefetching fetcher's end of it
  std::vector<Answer> prefetchDone_;          // the prefetch's answers, until it is joined
  std::map<std::string, Answer> prefetched_;  // then by queue, until fetch() takes them
  bool prefetchGaveUp_ = false;
  HostMessage prefetchGivenUp_;
  std::size_t prefetchedAnswers_ = 0;
  std::vector<std::string> planned_;
  std::vector<Sent> sent_;   // one for each planned queue, as its request is made
  std::size_t next_ = 0;     // the planned queue whose answer comes next
  std::size_t written_ = 0;  // the requests written (those from next_ on their way)
  bool alone_ = false;       // the next request goes alone (asked again after a close)
  void skipNext();           // the next planned queue is asked alone
  std::string received_;     // bytes of answers not yet taken
  bool pipelining_ = false;
  using Clock = std::chrono::steady_clock;
  Clock::time_point answerDeadline_;  // when the answer waited for is given up
  bool answerTimedOut_ = false;
  std::size_t pipelinedAnswers_ = 0;
  bool pipelineGaveWay_ = false;
};

// True when printer-type (as a destination's option gives it) names a
// printer of the server itself: not a class, not a queue of another
// server, not one discovered on the network.
bool cupsIsServersOwnPrinter(const std::string &printerType);

// The folder of the server libcups is configured for, under the cache
// folder: "ipp.HOST.PORT" ("ipps." when every connection is encrypted from
// the start) or "local.PATH" for the scheduler's local socket, HOST and
// PATH percent-encoded (letters, digits, '-' and '_' as they are), so
// that two servers, two ports of one host, or a socket and a host name
// never share one, and none is a name of the earlier layout (SERVER alone,
// without a port, which has no '.').
std::string cupsPPDServerFolderName();

// Removes what the earlier layout left in cacheFolder: the folders named
// by the server alone (no '.' in the name), whose copies could be another
// port's and have no record.
void cupsDropOldPPDFolders(const std::string &cacheFolder);

// Writes a PPD that describes a printer without one: no maker, the
// nickname given (quotes and control characters left out), so that the
// dialog reads it as another maker's printer.  It goes to
// cacheFolder/SERVER/QUEUE.none.ppd (SERVER as for cupsFetchPPD), read
// whole each time and rewritten only when it would change.
// True with its path in *path, or false with *error naming the file.
bool cupsWriteStandInPPD(const std::string &queue, const std::string &nickName, const std::string &cacheFolder,
                         std::string *path, std::string *error);

#endif
