// Host/Dialog/HostNibs.cpp - the host's nibs, kept for the run.
#include "HostNibs.h"

#include "HostText.h"

// Keeps parsed nibs by name, for one bundle at a time. createWindow goes through read, which
// parses a nib on first request, answers at once when it is already kept, and disposes of the
// whole set when a different bundle comes in.
OSStatus HostNibs::read(CFBundleRef bundle, CFStringRef name) {
  if (!bundle || !name) return paramErr;
  if (bundle != bundle_) {
    clear();
    bundle_ = bundle;
  }
  std::string key = hostStringFromCF(name);
  if (nibs_.count(key)) return noErr;
  IBNibRef nib = nullptr;
  OSStatus status = CreateNibReferenceWithCFBundle(bundle, name, &nib);
  if (status != noErr) return status;
  nibs_[key] = nib;
  return noErr;
}

OSStatus HostNibs::createWindow(CFBundleRef bundle, CFStringRef name, CFStringRef window, WindowRef *out) {
  *out = nullptr;
  OSStatus status = read(bundle, name);
  if (status != noErr) return status;
  return CreateWindowFromNib(nibs_[hostStringFromCF(name)], window, out);
}

void HostNibs::clear() {
  for (auto &entry : nibs_) DisposeNibReference(entry.second);
  nibs_.clear();
  bundle_ = nullptr;
}
