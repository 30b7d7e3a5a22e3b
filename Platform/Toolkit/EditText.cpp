// Edit-text fields: their UTF-8 text, selection and key filter.

#include <algorithm>

#include "ToolkitInternal.h"

namespace toolkit {

namespace {

const char kBullet[] = "\xE2\x80\xA2";

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// Backs up to the first byte of the character holding the offset. In "é", two bytes long, offset 1
// gives 0. An offset at or past the end gives the text's size, which counts as a boundary.
size_t boundaryBefore(const std::string &text, size_t offset) {
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && isContinuation(text[offset])) --offset;
  return offset;
}

// The forward counterpart: offset 1 in "é" gives 2, while an offset already on a boundary stays
// put.
size_t boundaryAfter(const std::string &text, size_t offset) {
  offset = std::min(offset, text.size());
  while (offset < text.size() && isContinuation(text[offset])) ++offset;
  return offset;
}

size_t countCharacters(const std::string &text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuation(c); }));
}

std::string fieldDisplayText(ControlRef field) {
  if (!field->password) return field->text;
  std::string bullets;
  // One bullet for each character, not each byte, so "é" shows a single bullet.
  for (size_t n = countCharacters(field->text); n > 0; --n) bullets += kBullet;
  return bullets;
}

void setFieldText(ControlRef field, std::string text) {
  // In the field's own room, the old text wiped first: no copy of it is
  // left in freed memory.
  wipeText(&field->text);
  field->text.append(text);
  wipeText(&text);
  field->selStart = field->selEnd = int(field->text.size());
  field->caretAtStart = false;
  markDirty(field);
}

void setFieldSelection(ControlRef field, long start, long end) {
  const long size = long(field->text.size());
  start = std::clamp(start, 0L, size);
  end = std::clamp(end, 0L, size);
  // A selection made backwards (a drag to the left) moves at its start.
  field->caretAtStart = start > end;
  if (start > end) std::swap(start, end);
  // The ends are rounded outwards so that no character is split: in "aéb", a selection from 2 to 4
  // becomes 1 to 4.
  field->selStart = int(boundaryBefore(field->text, size_t(start)));
  field->selEnd = int(boundaryAfter(field->text, size_t(end)));
  markDirty(field);
}

// True means the key may be applied. The filter gets pointers to local copies, so only its verdict
// counts and changes it makes to them are dropped.
bool offerKeyToFilter(ControlRef field, UInt32 charCode) {
  if (!field->filter) return true;
  Keep keep(field);
  SInt16 keyCode = 0;
  // The filter's character code is 16 bits: a character beyond U+FFFF is
  // offered as its leading surrogate, which stands for the whole of it.
  SInt16 character = SInt16(charCode < 0x10000 ? charCode : 0xD800 + ((charCode - 0x10000) >> 10));
  EventModifiers modifiers = 0;
  return field->filter(field, &keyCode, &character, &modifiers) != kControlKeyFilterBlockKey;
}

void insertIntoField(ControlRef field, const std::string &utf8) {
  // A text that outgrows its room moves to a larger one, the old room
  // wiped, rather than being left in freed memory by the string.
  size_t size = field->text.size() - size_t(field->selEnd - field->selStart) + utf8.size();
  if (size > field->text.capacity()) {
    std::string larger;
    larger.reserve(std::max(size, 2 * field->text.capacity()));
    larger.append(field->text);
    wipeText(&field->text);
    field->text.swap(larger);
  }
  field->text.replace(size_t(field->selStart), size_t(field->selEnd - field->selStart), utf8);
  field->selStart = field->selEnd = field->selStart + int(utf8.size());
  field->caretAtStart = false;
  markDirty(field);
}

size_t caretOffset(ControlRef field) { return size_t(field->caretAtStart ? field->selStart : field->selEnd); }

void moveCaret(ControlRef field, size_t offset, bool extend) {
  offset = std::min(offset, field->text.size());
  // The anchor is the end that stays put. With 2 to 5 selected and the caret at 5, extending to 0
  // selects 0 to 2 with the caret at its start.
  const size_t anchor = size_t(field->caretAtStart ? field->selEnd : field->selStart);
  if (extend) {
    field->selStart = int(std::min(anchor, offset));
    field->selEnd = int(std::max(anchor, offset));
    field->caretAtStart = offset < anchor;
  } else {
    field->selStart = field->selEnd = int(offset);
    field->caretAtStart = false;
  }
  markDirty(field);
}

}  // namespace toolkit
