// Host/Script/ScriptInput.h - the script's text as a stream that leaves no
// read line behind in memory.
//
// A script carries passwords (`password "TEXT"`) and the codes typed at the
// prompt.  A standard stream keeps the bytes it read in its buffer until
// more come; this one reads the file (or standard input) by itself and
// wipes each line once the runner has taken it, before it waits for more.
#ifndef HOST_SCRIPT_SCRIPTINPUT_H
#define HOST_SCRIPT_SCRIPTINPUT_H

#include <istream>
#include <streambuf>
#include <vector>

class ScriptInputBuffer : public std::streambuf {
public:
  explicit ScriptInputBuffer(int fd);
  ~ScriptInputBuffer() override;
  ScriptInputBuffer(const ScriptInputBuffer &) = delete;
  ScriptInputBuffer &operator=(const ScriptInputBuffer &) = delete;

protected:
  // Shows the stream one line at a time (a line longer than the 4 KB
  // buffer in pieces): what was shown before is wiped first, and the file
  // read only when every byte read so far is taken.
  int_type underflow() override;

private:
  int fd_;
  bool ownsFd_;
  std::vector<char> buffer_;
  std::size_t filled_ = 0;  // bytes read into buffer_
  std::size_t shown_ = 0;   // bytes of buffer_ shown to the stream so far
  friend class ScriptInput;
};

// The script: standard input (fd 0, left open) or a file opened here.
class ScriptInput : public std::istream {
public:
  // Standard input.
  ScriptInput();
  // A file; ok() false (with errno set) when it cannot be opened.
  explicit ScriptInput(const char *path);
  bool ok() const { return buffer_.fd_ >= 0; }

private:
  ScriptInputBuffer buffer_;
};

#endif
