// Host/Dialog/PlugInLoader.cpp - loading a print-dialog extension.
#include "PlugInLoader.h"

#include "HostText.h"

namespace {

// The function slots of the table, by name, for the refusal message.
struct Slot {
  const char *name;
  bool filled;
};

}  // namespace

bool HostPlugIn::load(const std::string &bundleDir, std::string *error) {
  unload();
  std::string where = "cannot load the plug-in " + bundleDir;
  // The platform's paths are UTF-8 text: another path has no URL.
  if (!hostIsUTF8(bundleDir)) {
    *error = where + ": the path is not UTF-8";
    return false;
  }

  CFURLRef url =
      CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bundleDir.c_str()),
                                              static_cast<CFIndex>(bundleDir.size()), true);
  if (!url) {
    *error = where + ": out of memory";
    return false;
  }
  CFStringRef why = nullptr;
  plugIn_ = PlatformPlugInCreateChecked(url, &why);
  CFRelease(url);
  if (!plugIn_) {
    *error = where + ": " + (why ? hostStringFromCF(why) : std::string("cannot be opened"));
    if (why) CFRelease(why);
    return false;
  }

  CFUUIDRef typeID = CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kPMPDEPlugInTypeIDString));
  why = nullptr;
  instance_ = typeID ? PlatformPlugInInstanceCreateChecked(plugIn_, typeID, &why) : nullptr;
  if (typeID) CFRelease(typeID);
  if (!instance_) {
    *error = where + ": " + (why ? hostStringFromCF(why) : std::string("no instance of the dialog-extension type"));
    if (why) CFRelease(why);
    unload();
    return false;
  }

  IUnknownVTbl *unknown = *static_cast<IUnknownVTbl **>(instance_);
  if (!unknown || !unknown->QueryInterface || !unknown->AddRef || !unknown->Release) {
    *error = where + ": the instance has no complete IUnknown table";
    // Without a Release slot the instance cannot be given back; forget it.
    if (!unknown || !unknown->Release) instance_ = nullptr;
    unload();
    return false;
  }

  CFUUIDRef interfaceID = CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kPMPDEInterfaceIDString));
  LPVOID record = nullptr;
  HRESULT result = E_NOINTERFACE;
  if (interfaceID) {
    result = unknown->QueryInterface(instance_, CFUUIDGetUUIDBytes(interfaceID), &record);
    CFRelease(interfaceID);
  }
  if (result != S_OK || !record) {
    *error = where + ": the instance does not provide the dialog-extension interface " kPMPDEInterfaceIDString;
    unload();
    return false;
  }
  interface_ = static_cast<PMPlugInHeaderInterface *>(record);
  if (!interface_->vtable) {
    *error = where + ": the dialog-extension interface has no function table";
    interface_ = nullptr;  // a record without a table cannot be released through it
    unload();
    return false;
  }

  const PlugInIntfVTable *table = reinterpret_cast<const PlugInIntfVTable *>(interface_->vtable);
  const Slot slots[] = {
      {"Retain", table->plugInHeader.Retain != nullptr},
      {"Release", table->plugInHeader.Release != nullptr},
      {"GetAPIVersion", table->plugInHeader.GetAPIVersion != nullptr},
      {"Prologue", table->Prologue != nullptr},
      {"Initialize", table->Initialize != nullptr},
      {"Sync", table->Sync != nullptr},
      {"GetSummaryText", table->GetSummaryText != nullptr},
      {"Open", table->Open != nullptr},
      {"Close", table->Close != nullptr},
      {"Terminate", table->Terminate != nullptr},
  };
  std::string missing;
  for (const Slot &slot : slots) {
    if (slot.filled) continue;
    missing += missing.empty() ? "" : ", ";
    missing += slot.name;
  }
  if (!missing.empty()) {
    *error = where + ": the dialog-extension table lacks " + missing;
    if (!table->plugInHeader.Release) interface_ = nullptr;
    unload();
    return false;
  }

  PMPlugInAPIVersion version = {0, 0, 0, 0};
  OSStatus status = table->plugInHeader.GetAPIVersion(interface_, &version);
  if (status != noErr) {
    *error = where + ": GetAPIVersion failed with status " + std::to_string(status);
    unload();
    return false;
  }
  if (version.baseVersionMajor != kHostPDEAPIVersionMajor) {
    *error = where + ": it needs API version " + std::to_string(version.baseVersionMajor) + "." +
             std::to_string(version.baseVersionMinor) + ", print-dialog speaks " +
             std::to_string(kHostPDEAPIVersionMajor) + ".x";
    unload();
    return false;
  }
  version_ = version;
  table_ = table;
  return true;
}

void HostPlugIn::unload() {
  if (interface_) {
    const PMPlugInHeader *header = interface_->vtable;
    PMPlugInHeaderInterface *record = interface_;
    interface_ = nullptr;
    if (header && header->Release) header->Release(&record);
  }
  if (instance_) {
    IUnknownVTbl *unknown = *static_cast<IUnknownVTbl **>(instance_);
    void *instance = instance_;
    instance_ = nullptr;
    if (unknown && unknown->Release) unknown->Release(instance);
  }
  if (plugIn_) {
    CFRelease(plugIn_);
    plugIn_ = nullptr;
  }
  table_ = nullptr;
  version_ = PMPlugInAPIVersion{0, 0, 0, 0};
}
