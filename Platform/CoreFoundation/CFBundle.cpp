// Bundles: directories with Contents/Info.plist, their resources and
// localized strings, and their executables.
#include "CFInternal.h"

struct __CFBundle : CFRuntimeBase {
  std::string path;
};

namespace {

std::string bundleDescribe(const CFRuntimeBase *obj) {
  return "<CFBundle " + static_cast<const __CFBundle *>(obj)->path + ">";
}

}  // namespace

extern const CFRuntimeClass kCFBundleClass = {"CFBundle", CFRuntimeDelete<__CFBundle>, nullptr, nullptr,
                                              bundleDescribe};
