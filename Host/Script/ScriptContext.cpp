// Host/Script/ScriptContext.cpp - what a script's commands run against.
#include "ScriptContext.h"

#include "HostOutput.h"
#include "HostMessage.h"
#include "HostSecret.h"

// The first failure fixes the message and the status: a failRun after a script error changes
// nothing, so the run still ends with 2. ScriptRunner tests failed() before it takes another line.
void ScriptContext::fail(int lineNumber, const std::string &message) {
  if (failed_) return;
  output.scriptError(name_, lineNumber, message);
  failed_ = true;
  status_ = 2;
}

void ScriptContext::failRun(const std::string &message) {
  if (failed_) return;
  output.error(message);
  failed_ = true;
  status_ = 1;
}

void ScriptContext::stop() {
  failed_ = true;
  status_ = 1;
}

void ScriptContext::reportInput(HostInput input, SInt32 id, int lineNumber, const char *what) {
  switch (input) {
    case HostInput::Done:
      break;
    case HostInput::Ignored:
      // An ignored input is only reported: failed_ stays as it was and the script goes on.
      output.line("ignored: " + std::to_string(id));
      break;
    case HostInput::NoSuchControl:
      fail(lineNumber, hostStatusText(HostStatus::NoSuchControl, {std::to_string(id)}));
      break;
    case HostInput::WrongKind:
      fail(lineNumber, hostStatusText(HostStatus::ControlIsNot, {std::to_string(id), std::string(what)}));
      break;
    case HostInput::Closed:
      fail(lineNumber, hostStatusText(HostStatus::InputAfterClose));
      break;
    case HostInput::Blocked:
      fail(lineNumber, hostStatusText(HostStatus::CannotWhileModal, {std::string(what)}));
      break;
  }
}

void ScriptContext::givePassword(const std::string &password) {
  // The old password is wiped before the new one takes its place; this also clears passwordGiven_,
  // so the flag is set last.
  forgetPassword();
  password_ = password;
  passwordGiven_ = true;
}

void ScriptContext::giveUser(const std::string &user) {
  user_ = user;
  userGiven_ = true;
}

bool ScriptContext::answerPasswordRequest(std::string *user, std::string *password) {
  // The user is used up even when no password waits and the request gets false.
  if (userGiven_) *user = user_;
  userGiven_ = false;
  if (!passwordGiven_) return false;
  // The swap puts the caller's old string into password_, where forgetPassword wipes it.
  password->swap(password_);
  forgetPassword();
  return true;
}

void ScriptContext::forgetPassword() {
  hostWipe(&password_);
  passwordGiven_ = false;
}
