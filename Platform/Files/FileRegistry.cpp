// The registry of paths: node IDs for every file and folder that has been
// named, the stand-in names of long names, and the encoding of FSRef and
// FSSpec records.

#include "FileRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "CoreFoundation/CFInternal.h"

namespace platform_files {
namespace {

// Gives each named path a number that holds for the life of the process, and packs that number
// into the records callers keep. A node is a parent ID and a name, so interning is a lookup by
// those two and a path is a walk up the parents. Nodes are added but not removed, so an ID, which
// is an index into nodes_, stays valid. One mutex guards it all; it is not recursive, so code
// holding it may call the Locked helpers and KindOfPath but not NodePath or InternChild.
constexpr UInt32 kRefMagic = 0x46537266;  // 'FSrf'
constexpr size_t kSpecNameMax = 63;

// A parent exists before its children, so it has the smaller ID, and a walk up the parents ends at
// the root. The check value is set when the node is made and copied into the references to it.
struct Node {
  UInt32 parent;
  std::string name;
  NodeKind kind;
  UInt32 check;
  // The children a walk last found in this folder, in name order: the
  // next walk of the folder matches its sorted items against it instead
  // of looking every name up.
  std::vector<UInt32> listing;
};

struct ChildKey {
  UInt32 parent;
  std::string name;
  bool operator==(const ChildKey &other) const { return parent == other.parent && name == other.name; }
};

struct ChildKeyHash {
  size_t operator()(const ChildKey &key) const {
    // The parent is mixed in so that one name used in many folders does not give the same hash
    // each time.
    return std::hash<std::string>()(key.name) ^ (static_cast<size_t>(key.parent) * 0x9E3779B97F4A7C15ull);
  }
};

// A value that a random or stale record is unlikely to carry: the FNV-1a
// hash of the node's identity.  Never 0, so an all-zero record is refused.
UInt32 CheckValue(UInt32 id, UInt32 parent, const std::string &name) {
  UInt32 h = 2166136261u;
  auto mix = [&h](UInt8 byte) {
    h ^= byte;
    h *= 16777619u;
  };
  for (int i = 0; i < 4; ++i) mix(static_cast<UInt8>(id >> (8 * i)));
  for (int i = 0; i < 4; ++i) mix(static_cast<UInt8>(parent >> (8 * i)));
  for (unsigned char c : name) mix(c);
  return h | 1u;
}

class Registry {
public:
  Registry() {
    // IDs 0 (no node) and 1 (the root's parent) name nothing.
    nodes_.push_back(Node{0, std::string(), NodeKind::Unknown, 0, {}});
    nodes_.push_back(Node{0, std::string(), NodeKind::Unknown, 0, {}});
    // The root has to come third, since its index must be kPlatformRootDirID.
    nodes_.push_back(Node{0, "/", NodeKind::Folder, CheckValue(kPlatformRootDirID, 0, "/"), {}});
  }

  std::mutex mutex;
  std::vector<Node> nodes_;
  std::unordered_map<ChildKey, UInt32, ChildKeyHash> children_;
  // Stand-in names of long names, both ways.
  std::unordered_map<ChildKey, UInt32, ChildKeyHash> standIns_;
  std::unordered_map<UInt32, std::string> standInOf_;

  bool valid(UInt32 id) const { return id >= kPlatformRootDirID && id < nodes_.size(); }

  // Caller holds the lock.
  UInt32 internLocked(UInt32 parent, const std::string &name, NodeKind kind) {
    if (!valid(parent)) return 0;
    ChildKey key{parent, name};
    auto it = children_.find(key);
    if (it != children_.end()) {
      // Unknown means that the caller did not look, so it must not wipe out a kind found earlier.
      if (kind != NodeKind::Unknown) nodes_[it->second].kind = kind;
      return it->second;
    }
    UInt32 id = static_cast<UInt32>(nodes_.size());
    // This may move the nodes, so no reference to a Node may be kept across it.
    nodes_.push_back(Node{parent, name, kind, CheckValue(id, parent, name), {}});
    children_.emplace(std::move(key), id);
    return id;
  }
};

Registry &TheRegistry() {
  // Never destroyed, so that a call made while the process exits still
  // finds it.
  static Registry *registry = new Registry;
  return *registry;
}

// "start#ID.ext" within 63 bytes: the start of the real name, the node ID
// that makes it unique, and the extension when it is short, so that what
// looks at the name's extension still sees the right kind of file.
std::string MakeStandIn(const std::string &name, UInt32 id, unsigned attempt) {
  char tag[32];
  if (attempt == 0)
    snprintf(tag, sizeof tag, "#%X", static_cast<unsigned>(id));
  else
    snprintf(tag, sizeof tag, "#%X-%u", static_cast<unsigned>(id), attempt);
  std::string ext;
  size_t dot = name.rfind('.');
  // The length includes the dot: ".jpeg" is 5 bytes and stays, one of more than 16 is dropped. A
  // dot at the very start begins no extension.
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= 16) ext = name.substr(dot);
  // With the tag "#1F" and ".txt" this leaves 63 - 3 - 4 = 56 bytes. The longest tag has 20 bytes
  // and the longest extension 16, which still leaves 27, so the subtraction cannot wrap.
  size_t room = kSpecNameMax - strlen(tag) - ext.size();
  return name.substr(0, PlatformUTF8FitLength(name.data(), name.size(), room + 1)) + tag + ext;
}

bool ValidItemName(const std::string &name) {
  // A node named ".." would give a second ID to a folder that has one already.
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

bool KindOfPath(const std::string &path, NodeKind *kind) {
  struct stat st;
  // lstat does not follow a link, so a dangling one still counts as present; stat below tells what
  // a link leads to.
  if (lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    *kind =
        (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) ? NodeKind::LinkToFolder : NodeKind::LinkToFile;
  } else {
    *kind = S_ISDIR(st.st_mode) ? NodeKind::Folder : NodeKind::File;
  }
  return true;
}

bool SplitPath(const std::string &path, std::vector<std::string> *names) {
  if (path.empty()) return false;
  std::string full;
  if (path[0] != '/') {
    std::vector<char> cwd(4096);
    while (!getcwd(cwd.data(), cwd.size())) {
      // ERANGE means that the buffer is too short. It doubles from 4096 bytes until it is larger
      // than 1 MiB; another error ends the search at once.
      if (errno != ERANGE || cwd.size() > (1u << 20)) return false;
      cwd.resize(cwd.size() * 2);
    }
    full = std::string(cwd.data()) + "/" + path;
  } else {
    full = path;
  }
  names->clear();
  size_t pos = 0;
  while (pos <= full.size()) {
    size_t slash = full.find('/', pos);
    if (slash == std::string::npos) slash = full.size();
    std::string part = full.substr(pos, slash - pos);
    if (part == "..") {
      // Worked out on the text alone: "/a/b/../c" gives a and c, whatever b is. At the root there
      // is nothing to take away, so ".." has no effect.
      if (!names->empty()) names->pop_back();
    } else if (!part.empty() && part != ".") {
      names->push_back(std::move(part));
    }
    pos = slash + 1;
  }
  return true;
}

UInt32 InternChild(UInt32 parent, const std::string &name, NodeKind kind) {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.internLocked(parent, name, kind);
}

UInt32 InternNames(const std::vector<std::string> &names, NodeKind lastKind) {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  UInt32 id = kPlatformRootDirID;
  for (size_t i = 0; i < names.size(); ++i) {
    // The steps before the last one have something below them: for a, b, c the first two are
    // interned as folders and c gets lastKind.
    id = r.internLocked(id, names[i], i + 1 == names.size() ? lastKind : NodeKind::Folder);
  }
  // The path "/" has no names, so the loop did not run and id is still the root.
  if (names.empty() && lastKind != NodeKind::Unknown) r.nodes_[id].kind = lastKind;
  return id;
}

void InternChildren(UInt32 parent, std::vector<ChildEntry> *children) {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.valid(parent)) {
    for (ChildEntry &child : *children) child.node = child.check = 0;
    return;
  }
  // Both the items and the last listing are in name order, so one pass
  // over the two finds every item that was there before; only new names
  // are looked up (and made).
  std::vector<UInt32> listing;
  listing.reserve(children->size());
  // Taken out, since making a node may move the nodes.
  const std::vector<UInt32> before = std::move(r.nodes_[parent].listing);
  size_t at = 0;
  bool sorted = true;
  for (size_t i = 0; i < children->size(); i++) {
    ChildEntry &child = (*children)[i];
    // From the first item that does not come strictly after its neighbour, duplicates included,
    // the rest are looked up one by one.
    if (i > 0 && !((*children)[i - 1].name < child.name)) sorted = false;
    UInt32 id = 0;
    // Take a last listing of a, c, d and the items a, b, c. The a matches; for b the walk stops at
    // c, which is later, so b is looked up; then c matches. The d falls out of the listing, but
    // its node stays.
    int order = -1;
    while (sorted && at < before.size() && (order = r.nodes_[before[at]].name.compare(child.name)) < 0) at++;
    if (sorted && at < before.size() && order == 0) {
      id = before[at++];
      if (child.kind != NodeKind::Unknown) r.nodes_[id].kind = child.kind;
    } else {
      id = r.internLocked(parent, child.name, child.kind);
    }
    child.node = id;
    child.check = id ? r.nodes_[id].check : 0;
    listing.push_back(id);
  }
  // Only a listing in strict name order can be matched against later.
  if (sorted)
    r.nodes_[parent].listing = std::move(listing);
  else
    r.nodes_[parent].listing.clear();
}

bool NodeExists(UInt32 id) {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.valid(id);
}

bool NodeParent(UInt32 id, UInt32 *parent) {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.valid(id)) return false;
  *parent = r.nodes_[id].parent;
  return true;
}

bool NodeName(UInt32 id, std::string *name) {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.valid(id)) return false;
  *name = r.nodes_[id].name;
  return true;
}

bool NodeKindOf(UInt32 id, NodeKind *kind) {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.valid(id)) return false;
  *kind = r.nodes_[id].kind;
  return true;
}

void SetNodeKind(UInt32 id, NodeKind kind) {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.valid(id)) r.nodes_[id].kind = kind;
}

bool NodePath(UInt32 id, std::string *path) {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.valid(id)) return false;
  if (id == kPlatformRootDirID) {
    *path = "/";
    return true;
  }
  std::vector<const std::string *> parts;
  size_t total = 0;
  // For "/a/bc" this meets bc and then a, so the names are written out in reverse; total is 3 + 2
  // = 5. The pointers to the names hold because the lock keeps nodes from being added.
  for (UInt32 at = id; at != kPlatformRootDirID; at = r.nodes_[at].parent) {
    parts.push_back(&r.nodes_[at].name);
    total += r.nodes_[at].name.size() + 1;
  }
  path->clear();
  path->reserve(total);
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    path->push_back('/');
    path->append(**it);
  }
  return true;
}

namespace {

// The node a reference names, with the registry's lock held by the caller.
bool DecodeRefLocked(const Registry &r, const FSRef *ref, UInt32 *id) {
  if (!ref) return false;
  UInt32 magic, node, check;
  // Copied rather than read in place, since the bytes need not be aligned for a UInt32.
  memcpy(&magic, ref->hidden, 4);
  memcpy(&node, ref->hidden + 4, 4);
  memcpy(&check, ref->hidden + 8, 4);
  if (magic != kRefMagic) return false;
  // The rest of the record must be zero.
  UInt8 rest = 0;
  for (size_t i = 12; i < sizeof ref->hidden; ++i) rest |= ref->hidden[i];
  if (rest != 0) return false;
  // The range test must come first: node is whatever the caller's record holds.
  if (!r.valid(node) || r.nodes_[node].check != check) return false;
  *id = node;
  return true;
}

}  // namespace

bool DecodeRef(const FSRef *ref, UInt32 *id) {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return DecodeRefLocked(r, ref, id);
}

// For a caller that has the check value already, as InternChildren leaves it in each entry; this
// saves a lock and a lookup per item.
void EncodeKnownRef(UInt32 id, UInt32 check, FSRef *ref) {
  memset(ref, 0, sizeof *ref);
  // The all-zero record stands for no item; DecodeRef refuses it, as the magic does not match.
  if (id == 0) return;
  memcpy(ref->hidden, &kRefMagic, 4);
  memcpy(ref->hidden + 4, &id, 4);
  memcpy(ref->hidden + 8, &check, 4);
}

void EncodeRef(UInt32 id, FSRef *ref) {
  UInt32 check = 0;
  {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.valid(id))
      id = 0;
    else
      check = r.nodes_[id].check;
  }
  EncodeKnownRef(id, check, ref);
}

// The root gives true with an all-zero parentRef. The reference is read in full before the result
// is written, so both may be the same record.
bool ParentRefOf(const FSRef *ref, FSRef *parentRef) {
  UInt32 parent = 0, check = 0;
  {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    UInt32 id;
    if (!DecodeRefLocked(r, ref, &id)) return false;
    if (id != kPlatformRootDirID && r.valid(r.nodes_[id].parent)) {
      parent = r.nodes_[id].parent;
      check = r.nodes_[parent].check;
    }
  }
  EncodeKnownRef(parent, check, parentRef);
  return true;
}

bool RefUniName(const FSRef *ref, HFSUniStr255 *name) {
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  UInt32 id;
  if (!DecodeRefLocked(r, ref, &id)) return false;
  // Called under the lock, which NameToUniStr does not take itself.
  NameToUniStr(r.nodes_[id].name, name);
  return true;
}

bool MakeShortSpec(UInt32 parent, const std::string &name, FSSpec *spec) {
  if (name.size() > kSpecNameMax || parent == 0) return false;
  memset(spec, 0, sizeof *spec);
  spec->vRefNum = kPlatformVolumeRefNum;
  spec->parID = static_cast<SInt32>(parent);
  spec->name[0] = static_cast<unsigned char>(name.size());
  memcpy(spec->name + 1, name.data(), name.size());
  return true;
}

void MakeSpec(UInt32 id, FSSpec *spec) {
  memset(spec, 0, sizeof *spec);
  spec->vRefNum = kPlatformVolumeRefNum;
  Registry &r = TheRegistry();
  std::string name, standIn;
  UInt32 parent = 0;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // Leaves parID at 0, which ResolveLocation refuses.
    if (!r.valid(id)) return;
    if (id == kPlatformRootDirID) {
      spec->parID = kPlatformRootParentID;
      spec->name[0] = 1;
      spec->name[1] = '/';
      return;
    }
    parent = r.nodes_[id].parent;
    name = r.nodes_[id].name;
    auto it = r.standInOf_.find(id);
    if (it != r.standInOf_.end()) standIn = it->second;
  }
  spec->parID = static_cast<SInt32>(parent);
  if (name.size() <= kSpecNameMax) {
    spec->name[0] = static_cast<unsigned char>(name.size());
    memcpy(spec->name + 1, name.data(), name.size());
    return;
  }
  if (standIn.empty()) {
    // Pick a stand-in that no real item of the folder carries, then record
    // it (unless another thread was quicker).
    std::string folder;
    // NodePath takes the lock, so it must run before the loop does.
    NodePath(parent, &folder);
    for (unsigned attempt = 0;; ++attempt) {
      standIn = MakeStandIn(name, id, attempt);
      NodeKind kind;
      std::lock_guard<std::mutex> lock(r.mutex);
      bool known = r.children_.count(ChildKey{parent, standIn}) || r.standIns_.count(ChildKey{parent, standIn});
      // Going round gives the lock back until the next try. For ID 0x1F the tags tried are #1F,
      // #1F-1, #1F-2 and so on.
      if (known || KindOfPath(folder + "/" + standIn, &kind)) continue;
      auto it = r.standInOf_.find(id);
      if (it != r.standInOf_.end()) {
        standIn = it->second;
      } else {
        r.standInOf_.emplace(id, standIn);
        r.standIns_.emplace(ChildKey{parent, standIn}, id);
      }
      break;
    }
  }
  spec->name[0] = static_cast<unsigned char>(standIn.size());
  memcpy(spec->name + 1, standIn.data(), standIn.size());
}

OSErr ResolveSpec(const FSSpec *spec, UInt32 *id) {
  if (!spec) return paramErr;
  std::string name(reinterpret_cast<const char *>(spec->name + 1), spec->name[0]);
  return ResolveLocation(spec->vRefNum, spec->parID, name, id);
}

OSErr ResolveLocation(SInt16 vRefNum, SInt32 parID, const std::string &name, UInt32 *id) {
  if (vRefNum != 0 && vRefNum != kPlatformVolumeRefNum) return paramErr;
  // The root is the one item under this parent, which is how MakeSpec describes it.
  if (parID == kPlatformRootParentID) {
    if (name.empty() || name == "/") {
      *id = kPlatformRootDirID;
      return noErr;
    }
    return dirNFErr;
  }
  UInt32 parent = static_cast<UInt32>(parID);
  NodeKind parentKind;
  // The sign is tested on parID, because a negative value has become a large positive one in
  // parent.
  if (parID <= 0 || !NodeKindOf(parent, &parentKind)) return dirNFErr;
  if (parentKind == NodeKind::Unknown) {
    // Named before it existed, or without a look at the disk: look now.
    std::string path;
    NodePath(parent, &path);
    if (!KindOfPath(path, &parentKind)) return dirNFErr;
    SetNodeKind(parent, parentKind);
  }
  if (!KindIsFolder(parentKind)) return dirNFErr;
  if (name.empty()) {
    *id = parent;
    return noErr;
  }
  {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.standIns_.find(ChildKey{parent, name});
    if (it != r.standIns_.end()) {
      *id = it->second;
      return noErr;
    }
  }
  // A name that passes is interned whether or not the item exists, so the caller has to look at
  // the disk if that matters.
  if (!ValidItemName(name)) return paramErr;
  *id = InternChild(parent, name, NodeKind::Unknown);
  return *id ? noErr : dirNFErr;
}

OSErr SpecPath(const FSSpec *spec, std::string *path) {
  UInt32 id;
  OSErr err = ResolveSpec(spec, &id);
  if (err != noErr) return err;
  return NodePath(id, path) ? noErr : dirNFErr;
}

void NameToUniStr(const std::string &name, HFSUniStr255 *out) {
  const size_t n = name.size();
  UInt16 len = 0;
  unsigned char high = 0;
  // The top bit of high ends up set if one byte or more has it, so a single comparison settles the
  // whole name.
  for (size_t i = 0; i < n; ++i) high |= static_cast<unsigned char>(name[i]);
  if (high < 0x80) {
    // Most names are ASCII: each byte is one unit, nothing to decode.
    len = static_cast<UInt16>(n < 255 ? n : 255);
    for (UInt16 k = 0; k < len; ++k) out->unicode[k] = static_cast<unsigned char>(name[k]);
  } else {
    for (size_t i = 0; i < n;) {
      char32_t cp = 0;
      size_t step = PlatformUTF8SequenceLength(name.data(), n, i, &cp);
      // Where no sequence can be decoded, the byte becomes the unit of the same value and the loop
      // moves on by one.
      if (step == 0) {
        cp = static_cast<unsigned char>(name[i]);
        step = 1;
      }
      if (cp >= 0x10000) {
        // A surrogate pair goes in whole or not at all: with 254 units written, the name ends
        // there.
        if (len + 2 > 255) break;
        // U+1F600 becomes 0xF600 here, then the units 0xD83D and 0xDE00.
        cp -= 0x10000;
        out->unicode[len++] = static_cast<UniChar>(0xD800 + (cp >> 10));
        out->unicode[len++] = static_cast<UniChar>(0xDC00 + (cp & 0x3FF));
      } else {
        if (len + 1 > 255) break;
        out->unicode[len++] = static_cast<UniChar>(cp);
      }
      i += step;
    }
  }
  out->length = len;
  memset(out->unicode + len, 0, (255 - len) * sizeof(UniChar));
}

OSErr CopyPathOut(const std::string &s, UInt8 *buffer, UInt32 size) {
  if (!buffer || size == 0) return paramErr;
  // The NUL counts, so "/ab" needs 4 bytes. A short buffer gets an empty string and not a cut-off
  // path, which could name another item.
  if (s.size() + 1 > size) {
    buffer[0] = 0;
    return paramErr;
  }
  memcpy(buffer, s.c_str(), s.size() + 1);
  return noErr;
}

}  // namespace platform_files
