// The menus of popup buttons: items with text and attributes.

#include <algorithm>

#include "ToolkitInternal.h"

using toolkit::liveMenu;

namespace {

// Menu item numbers start at 1, so item n lives at items[n - 1]; 0 and numbers past the end give
// nullptr, as does a menu that isn't live. The pointer goes into the vector, so appending or
// deleting items can invalidate it: use it at once and don't keep it.
OpaqueMenuRef::Item *itemOf(MenuRef menu, MenuItemIndex item) {
  if (!liveMenu(menu) || item < 1 || item > menu->items.size()) return nullptr;
  return &menu->items[item - 1];
}

}  // namespace

PLATFORM_API UInt16 CountMenuItems(MenuRef theMenu) { return liveMenu(theMenu) ? UInt16(theMenu->items.size()) : 0; }

PLATFORM_API OSStatus ChangeMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes setTheseAttributes,
                                               MenuItemAttributes clearTheseAttributes) {
  OpaqueMenuRef::Item *entry = itemOf(menu, item);
  if (!entry) return paramErr;
  // Clearing comes after setting, so a bit named in both masks ends up clear: attributes 1, set 6,
  // clear 2 gives 7, then 5.
  entry->attributes = (entry->attributes | setTheseAttributes) & ~clearTheseAttributes;
  return noErr;
}

PLATFORM_API OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes *outAttributes) {
  OpaqueMenuRef::Item *entry = itemOf(menu, item);
  if (!entry || !outAttributes) return paramErr;
  *outAttributes = entry->attributes;
  return noErr;
}

PLATFORM_API OSStatus AppendMenuItemTextWithCFString(MenuRef inMenu, CFStringRef inString,
                                                     MenuItemAttributes inAttributes, MenuCommand inCommandID,
                                                     MenuItemIndex *outNewItem) {
  // The size limit keeps the new item's index at 65535 or less, so it fits in 16 bits.
  if (!liveMenu(inMenu) || !inString || inMenu->items.size() >= 0xFFFF) return paramErr;
  inMenu->items.push_back({PlatformCFStringGetCText(inString), inAttributes, inCommandID});
  if (outNewItem) *outNewItem = MenuItemIndex(inMenu->items.size());
  return noErr;
}

// Items after the deleted range move down and take lower numbers. Starting past the end deletes
// nothing and still succeeds.
PLATFORM_API OSStatus DeleteMenuItems(MenuRef inMenu, MenuItemIndex inFirstItem, ItemCount inNumItems) {
  if (!liveMenu(inMenu) || inFirstItem < 1) return paramErr;
  std::size_t first = inFirstItem - 1u;
  if (first >= inMenu->items.size()) return noErr;
  // Clamps the run to what is left: with 5 items, deleting 10 from item 4 gives first 3 and count
  // 2.
  std::size_t count = std::min<std::size_t>(inNumItems, inMenu->items.size() - first);
  inMenu->items.erase(inMenu->items.begin() + std::ptrdiff_t(first),
                      inMenu->items.begin() + std::ptrdiff_t(first + count));
  return noErr;
}

PLATFORM_API CFStringRef PlatformCopyMenuItemText(MenuRef menu, MenuItemIndex index) {
  OpaqueMenuRef::Item *entry = itemOf(menu, index);
  return entry ? PlatformCFStringCreateWithUTF8(entry->text) : nullptr;
}
