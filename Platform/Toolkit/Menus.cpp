// The menus of popup buttons: items with text and attributes.

#include <algorithm>

#include "ToolkitInternal.h"

using toolkit::liveMenu;

namespace {

OpaqueMenuRef::Item *itemOf(MenuRef menu, MenuItemIndex item) {
  if (!liveMenu(menu) || item < 1 || item > menu->items.size()) return nullptr;
  return &menu->items[item - 1];
}

}  // namespace

// The number of items; 0 for NULL.
PLATFORM_API UInt16 CountMenuItems(MenuRef theMenu) { return liveMenu(theMenu) ? UInt16(theMenu->items.size()) : 0; }

// Sets, then clears, attribute bits of an item; paramErr out of range.
PLATFORM_API OSStatus ChangeMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes setTheseAttributes,
                                               MenuItemAttributes clearTheseAttributes) {
  OpaqueMenuRef::Item *entry = itemOf(menu, item);
  if (!entry) return paramErr;
  entry->attributes = (entry->attributes | setTheseAttributes) & ~clearTheseAttributes;
  return noErr;
}

// An item's attribute bits; paramErr (and *outAttributes untouched) out of range.
PLATFORM_API OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes *outAttributes) {
  OpaqueMenuRef::Item *entry = itemOf(menu, item);
  if (!entry || !outAttributes) return paramErr;
  *outAttributes = entry->attributes;
  return noErr;
}

// Appends an item; paramErr for NULL arguments or a full menu.
PLATFORM_API OSStatus AppendMenuItemTextWithCFString(MenuRef inMenu, CFStringRef inString,
                                                     MenuItemAttributes inAttributes, MenuCommand inCommandID,
                                                     MenuItemIndex *outNewItem) {
  if (!liveMenu(inMenu) || !inString || inMenu->items.size() >= 0xFFFF) return paramErr;
  inMenu->items.push_back({PlatformCFStringGetCText(inString), inAttributes, inCommandID});
  if (outNewItem) *outNewItem = MenuItemIndex(inMenu->items.size());
  return noErr;
}

// Removes a run of items; those past the end are none to remove.
PLATFORM_API OSStatus DeleteMenuItems(MenuRef inMenu, MenuItemIndex inFirstItem, ItemCount inNumItems) {
  if (!liveMenu(inMenu) || inFirstItem < 1) return paramErr;
  std::size_t first = inFirstItem - 1u;
  if (first >= inMenu->items.size()) return noErr;
  std::size_t count = std::min<std::size_t>(inNumItems, inMenu->items.size() - first);
  inMenu->items.erase(inMenu->items.begin() + std::ptrdiff_t(first),
                      inMenu->items.begin() + std::ptrdiff_t(first + count));
  return noErr;
}

// The item's text as a new string; NULL out of range.
PLATFORM_API CFStringRef PlatformCopyMenuItemText(MenuRef menu, MenuItemIndex index) {
  OpaqueMenuRef::Item *entry = itemOf(menu, index);
  return entry ? PlatformCFStringCreateWithUTF8(entry->text) : nullptr;
}
