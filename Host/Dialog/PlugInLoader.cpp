// Host/Dialog/PlugInLoader.cpp - loading a print-dialog extension.
#include "PlugInLoader.h"

#include "HostMessage.h"
#include "HostText.h"

namespace {

// The function slots of the table, by name, for the refusal message.
struct Slot {
  const char *name;
  bool filled;
};

}  // namespace

// Works in stages, each leaning on the one before: bundle, instance, interface record, function
// table, API version. A stage that fails writes one refusal into *error and undoes what the
// earlier stages took. table_ is set last, so isLoaded() stays false until every check has passed.
bool HostPlugIn::load(const std::string &bundleDir, std::string *error) {
  unload();
  auto refused = [&bundleDir](HostMessage why) {
    return hostStatusText(HostStatus::PlugInNotLoaded, {bundleDir, std::move(why)});
  };
  // The platform's paths are UTF-8 text: another path has no URL.
  if (!hostIsUTF8(bundleDir)) {
    *error = refused(HostMessage(HostStatus::PathNotUTF8));
    return false;
  }

  // The length is given in bytes, not characters, and the last argument says that the path names a
  // directory.
  CFURLRef url =
      CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bundleDir.c_str()),
                                              static_cast<CFIndex>(bundleDir.size()), true);
  if (!url) {
    *error = refused(HostMessage(HostStatus::OutOfMemory));
    return false;
  }
  // The reason is a string this method must release once its text has been copied into the
  // refusal.
  CFStringRef why = nullptr;
  plugIn_ = PlatformPlugInCreateChecked(url, &why);
  CFRelease(url);
  if (!plugIn_) {
    *error = refused(why ? HostMessage(hostStringFromCF(why)) : HostMessage(HostStatus::BundleCannotBeOpened));
    if (why) CFRelease(why);
    return false;
  }

  CFUUIDRef typeID = CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kPMPDEPlugInTypeIDString));
  // Cleared again so that the second refusal cannot pick up a reason from opening the bundle.
  why = nullptr;
  instance_ = typeID ? PlatformPlugInInstanceCreateChecked(plugIn_, typeID, &why) : nullptr;
  if (typeID) CFRelease(typeID);
  if (!instance_) {
    *error = refused(why ? HostMessage(hostStringFromCF(why)) : HostMessage(HostStatus::NoDialogExtensionInstance));
    if (why) CFRelease(why);
    unload();
    return false;
  }

  // The instance follows the COM layout: its first field points to its function table, so the
  // instance is read as a pointer to a table pointer.
  IUnknownVTbl *unknown = *static_cast<IUnknownVTbl **>(instance_);
  if (!unknown || !unknown->QueryInterface || !unknown->AddRef || !unknown->Release) {
    *error = refused(HostMessage(HostStatus::NoIUnknownTable));
    // Without a Release slot the instance cannot be given back; forget it.
    if (!unknown || !unknown->Release) instance_ = nullptr;
    unload();
    return false;
  }

  CFUUIDRef interfaceID = CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kPMPDEInterfaceIDString));
  LPVOID record = nullptr;
  // Starts as a failure, so an interface UUID that could not be made ends in the same refusal as
  // an interface the instance does not offer.
  HRESULT result = E_NOINTERFACE;
  if (interfaceID) {
    result = unknown->QueryInterface(instance_, CFUUIDGetUUIDBytes(interfaceID), &record);
    CFRelease(interfaceID);
  }
  if (result != S_OK || !record) {
    *error = refused(HostMessage(HostStatus::NoDialogExtensionInterface, {std::string(kPMPDEInterfaceIDString)}));
    unload();
    return false;
  }
  interface_ = static_cast<PMPlugInHeaderInterface *>(record);
  if (!interface_->vtable) {
    *error = refused(HostMessage(HostStatus::NoFunctionTable));
    interface_ = nullptr;  // a record without a table cannot be released through it
    unload();
    return false;
  }

  // The record's pointer is typed for the header alone; the slots after the header are reached by
  // viewing the same address as the whole table.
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
  // Collects all empty slots before refusing, so one message names them together: with Sync and
  // Open empty it reads "Sync, Open".
  for (const Slot &slot : slots) {
    if (slot.filled) continue;
    missing += missing.empty() ? "" : ", ";
    missing += slot.name;
  }
  if (!missing.empty()) {
    *error = refused(HostMessage(HostStatus::TableLacks, {missing}));
    // unload() gives the record back through this slot; with the slot empty the record is dropped
    // here and only the instance and plug-in are released.
    if (!table->plugInHeader.Release) interface_ = nullptr;
    unload();
    return false;
  }

  PMPlugInAPIVersion version = {0, 0, 0, 0};
  OSStatus status = table->plugInHeader.GetAPIVersion(interface_, &version);
  if (status != noErr) {
    *error = refused(HostMessage(HostStatus::GetAPIVersionFailed, {std::to_string(status)}));
    unload();
    return false;
  }
  // Only the major number decides; a differing minor number is accepted and is merely quoted in
  // the refusal.
  if (version.baseVersionMajor != kHostPDEAPIVersionMajor) {
    *error = refused(HostMessage(HostStatus::APIVersionMismatch,
                                 {std::to_string(version.baseVersionMajor), std::to_string(version.baseVersionMinor),
                                  std::to_string(kHostPDEAPIVersionMajor)}));
    unload();
    return false;
  }
  version_ = version;
  table_ = table;
  CFBundleRef bundle = CFPlugInGetBundle(plugIn_);
  identifier_ = bundle ? hostStringFromCF(CFBundleGetIdentifier(bundle)) : std::string();
  return true;
}

// Also the clean-up of a half-finished load: each stage is skipped when its pointer is null. A
// pointer is cleared before its release is called, so a nested or second call finds nothing left
// to release.
void HostPlugIn::unload() {
  if (interface_) {
    const PMPlugInHeader *header = interface_->vtable;
    PMPlugInHeaderInterface *record = interface_;
    interface_ = nullptr;
    // Release takes the address of the record pointer; it gets that of a local copy, since the
    // member is already null.
    if (header && header->Release) header->Release(&record);
  }
  if (instance_) {
    IUnknownVTbl *unknown = *static_cast<IUnknownVTbl **>(instance_);
    void *instance = instance_;
    instance_ = nullptr;
    if (unknown && unknown->Release) unknown->Release(instance);
  }
  // Comes last because the tables called above belong to the plug-in's code, which must still be
  // loaded while they run.
  if (plugIn_) {
    CFRelease(plugIn_);
    plugIn_ = nullptr;
  }
  table_ = nullptr;
  version_ = PMPlugInAPIVersion{0, 0, 0, 0};
  identifier_.clear();
}
