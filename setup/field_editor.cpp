// Pradel's field editor. A field starts untouched, showing its default on a
// band of fill characters; the first key decides whether the default is
// accepted, replaced or edited. While editing, only the field's own cells are
// redrawn.
#include "field_editor.h"

#include <algorithm>

#include "keyboard.h"
#include "screen.h"

namespace {

// Insert mode shows a taller cursor: its top line moves this many lines up.
constexpr int insertCursorRise = 2;

struct Field {
  int row;
  int column;
  int width;
  Text fill;  // the one fill character
  int top;    // cursor shape found at entry
  int bottom;
  Text workText;
  int cursorIndex;  // characters before the cursor
  bool insertMode;
};

void ClearInsertFlag() {
  PokeByte(keyboardFlagsSegment, keyboardFlagsOffset,
           PeekByte(keyboardFlagsSegment, keyboardFlagsOffset) & ~insertFlag);
}

bool InsertFlagSet() { return (PeekByte(keyboardFlagsSegment, keyboardFlagsOffset) & insertFlag) != 0; }

int Length(const Text& text) { return static_cast<int>(text.size()); }

// Prints text at the field's first cell.
void PrintAtField(const Field& field, const Text& text) {
  MoveCursor(field.row, field.column);
  PrintText(text);
}

void DrawBand(const Field& field) { PrintAtField(field, Text(field.width, field.fill[0])); }

void ShowCursorAt(const Field& field) {
  // A field that ends at the last column leaves no cell after a full text.
  MoveCursor(field.row, std::min(field.column + field.cursorIndex, screenColumns));
  ShowCursor(true);
  if (field.insertMode) {
    SetCursorShape(field.top - insertCursorRise, field.bottom);
  } else {
    SetCursorShape(field.top, field.bottom);
  }
}

// Redraws the text after a character was taken out; the fill character covers
// the cell that the text no longer reaches.
void RedrawAfterRemoval(const Field& field) {
  ShowCursor(false);
  PrintAtField(field, field.workText + field.fill);
}

void Backspace(Field& field) {
  if (field.workText.empty() || field.cursorIndex == 0) return;
  field.workText.erase(field.cursorIndex - 1, 1);
  RedrawAfterRemoval(field);
  --field.cursorIndex;
}

void DeleteAtCursor(Field& field) {
  if (field.cursorIndex >= Length(field.workText)) return;
  field.workText.erase(field.cursorIndex, 1);
  RedrawAfterRemoval(field);
}

// A full field takes no more characters, whatever the mode and the cursor.
void TypeCharacter(Field& field, const Text& key) {
  if (Length(field.workText) >= field.width) return;
  if (field.cursorIndex == Length(field.workText) || field.insertMode) {
    field.workText.insert(field.cursorIndex, key);
  } else {
    field.workText.replace(field.cursorIndex, 1, key);
  }
  ++field.cursorIndex;
}

void ApplyEditingKey(Field& field, const Text& key) {
  if (key == keyBackspace) {
    Backspace(field);
  } else if (key == keyIns) {
    field.insertMode = !field.insertMode;
  } else if (key == keyEnd) {
    field.cursorIndex = Length(field.workText);
  } else if (key == keyHome) {
    field.cursorIndex = 0;
  } else if (key == keyDel) {
    DeleteAtCursor(field);
  } else if (key == keyLeft) {
    if (field.cursorIndex > 0) --field.cursorIndex;
  } else if (key == keyRight) {
    if (field.cursorIndex < Length(field.workText)) ++field.cursorIndex;
  } else if (IsPrintable(key)) {
    TypeCharacter(field, key);
  }
}

// Edits until Enter; every other key is applied or ignored.
Text EditUntilEnter(Field& field) {
  while (true) {
    ShowCursor(false);
    PrintAtField(field, field.workText);
    ShowCursorAt(field);
    Text key = ReadKey();
    if (key == keyEnter) return field.workText;
    ApplyEditingKey(field, key);
  }
}

bool AcceptsDefault(const Text& key) { return key == keyEnter || key == keyEsc || key == keyUp || key == keyDown; }

// Waits on the untouched field for a key that accepts the default or starts
// editing; returns true when editing has begun, with workText and cursorIndex
// set, or false with endKey set when the default was accepted.
bool StartEditing(Field& field, const Text& defaultText, Text& endKey) {
  while (true) {
    Text key = ReadKey();
    if (AcceptsDefault(key)) {
      endKey = key;
      return false;
    }
    if (IsPrintable(key)) {
      // Typing replaces the default: the band is cleared and the key is the
      // first character of the new answer.
      DrawBand(field);
      field.workText.clear();
      field.cursorIndex = 0;
      TypeCharacter(field, key);
      return true;
    }
    if (key == keyHome) {
      field.workText = defaultText;
      field.cursorIndex = 0;
      return true;
    }
    if (key == keyLeft && !defaultText.empty()) {
      field.workText = defaultText;
      field.cursorIndex = Length(defaultText) - 1;
      return true;
    }
    if (key == keyBackspace) {
      field.workText = defaultText;
      field.cursorIndex = Length(defaultText);
      Backspace(field);
      return true;
    }
  }
}

// Leaves the answer on the screen with no fill character left over, the
// cursor hidden at the start of the next line with the shape found at entry.
void FinishField(const Field& field, const Text& answer) {
  if (field.insertMode) SetCursorShape(field.top, field.bottom);
  ClearInsertFlag();
  MoveCursor(field.row, field.column);
  ShowCursor(false);
  SetCursorShape(field.top, field.bottom);
  PrintText(answer + Blanks(field.width - Length(answer)));
  PrintLineEnd();
}

}  // namespace

FieldEntry EditField(const Text& defaultText, int width, const Text& fillText) {
  ClearInsertFlag();
  Field field{};
  field.fill = fillText.empty() ? Text(" ") : fillText.substr(0, 1);
  field.row = CursorRow();
  field.column = CursorColumn();
  field.width = width;
  if (Length(defaultText) > width) return FieldEntry{};

  field.top = PeekByte(biosDataSegment, cursorStartOffset) & 0x0F;
  field.bottom = PeekByte(biosDataSegment, cursorEndOffset);
  ShowCursor(false);
  DrawBand(field);
  MoveCursor(field.row, field.column);
  ShowCursor(true);
  SetCursorShape(field.top, field.bottom);
  PrintText(defaultText);
  field.cursorIndex = Length(defaultText);
  // Every entry starts in overwrite: the flag was cleared above.
  field.insertMode = InsertFlagSet();

  FieldEntry entry;
  if (StartEditing(field, defaultText, entry.endKey)) {
    entry.text = EditUntilEnter(field);
    entry.endKey = keyEnter;
  } else {
    entry.text = defaultText;
  }
  FinishField(field, entry.text);
  return entry;
}
