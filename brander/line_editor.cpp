// The line field editor: overwrite and insert mode, word moves and deletes,
// and the keys that end an edit so that the caller can move between fields.
//
// The field never changes length: a deletion pulls the rest left and appends
// a blank, an insertion pushes the last character out.
#include "line_editor.h"

#include "keyboard.h"
#include "screen.h"

namespace {

constexpr char maskCharacter = '*';
constexpr int lastScreenColumn = 80;

// The field being edited. `shown` is what the screen shows: the text itself,
// or for a secret one mask character per typed character. Every change is
// made to both alike, so the two stay aligned.
struct LineField {
  Text text;
  Text shown;
  bool secret = false;
};

struct EditState {
  LineField field;
  int position = 0;
  bool insertMode = false;
  Text endKey;
};

int FieldLength(const EditState& state) { return static_cast<int>(state.field.text.size()); }

bool IsBlankAt(const EditState& state, int index) { return state.field.text[index] == ' '; }

Text MaskOf(const Text& text) {
  Text shown = text;
  for (char& c : shown) {
    if (c != ' ') c = maskCharacter;
  }
  return shown;
}

// Removes the character at 0-based index and appends a blank.
void DeleteAt(EditState& state, int index) {
  LineField& field = state.field;
  field.text = DeleteChar(field.text, index + 1) + " ";
  field.shown = DeleteChar(field.shown, index + 1) + " ";
}

// Replaces the character at index; a typed one shows as a mask in a secret.
void SetAt(EditState& state, int index, char c, bool typed) {
  state.field.text[index] = c;
  state.field.shown[index] = state.field.secret && typed ? maskCharacter : c;
}

// Inserts before 0-based index and drops the last character.
void InsertAt(EditState& state, int index, char c) {
  LineField& field = state.field;
  Text shownPiece(1, field.secret ? maskCharacter : c);
  field.text = InsertText(field.text, Text(1, c), index);
  field.text.pop_back();
  field.shown = InsertText(field.shown, shownPiece, index);
  field.shown.pop_back();
}

// Records the key that ends the edit; true, for the callers to return.
bool FinishWith(EditState& state, const Text& key) {
  state.endKey = key;
  return true;
}

// End: just after the last non-blank character (0 for an all-blank field).
void MoveToEnd(EditState& state) {
  int index = FieldLength(state);
  while (index > 0 && IsBlankAt(state, index - 1)) --index;
  state.position = index;
}

// Ctrl-Left: onto the nearest blank left of the cursor, else to the start.
void MoveWordLeft(EditState& state) {
  if (state.position <= 0) return;
  int index = state.position - 1;
  while (index >= 0 && !IsBlankAt(state, index)) --index;
  state.position = index < 0 ? 0 : index;
}

// Ctrl-Right: onto the next blank at or after the cursor (stepping off a
// blank first); with none, the edit ends one beyond the field's end.
bool MoveWordRight(EditState& state, const Text& key) {
  int length = FieldLength(state);
  if (state.position < length && IsBlankAt(state, state.position)) ++state.position;
  int index = state.position;
  while (index < length && !IsBlankAt(state, index)) ++index;
  if (index < length) {
    state.position = index;
    return false;
  }
  state.position = length + 1;
  return FinishWith(state, key);
}

// Del: the last position is only blanked; elsewhere the rest moves left.
// Beyond the field (after End on a full field) there is nothing to delete.
void DeleteUnderCursor(EditState& state) {
  int length = FieldLength(state);
  if (state.position == length - 1) {
    SetAt(state, state.position, ' ', false);
  } else if (state.position >= 0 && state.position < length - 1) {
    DeleteAt(state, state.position);
  }
}

// Ctrl-T: deletes the word under the cursor and the blank that follows it.
bool DeleteWordRight(EditState& state, const Text& key) {
  int length = FieldLength(state);
  if (state.position >= length - 1) return FinishWith(state, key);
  DeleteAt(state, state.position);
  int more = 0;
  while (!IsBlankAt(state, state.position) && more < length - state.position + 1) {
    DeleteAt(state, state.position);
    ++more;
  }
  DeleteAt(state, state.position);
  return false;
}

// Ctrl-Backspace: deletes leftwards up to the start or the blank before the
// word, and that blank too; the cursor stays on the character it was on.
void DeleteWordLeft(EditState& state) {
  int index = state.position;
  if (index <= 0) return;
  do {
    DeleteAt(state, index - 1);
    --index;
  } while (index > 0 && !IsBlankAt(state, index - 1));
  if (index > 0) {
    DeleteAt(state, index - 1);
    --index;
  }
  state.position = index;
}

// The steps every character key takes (and Home, Ins, Right, Left after their
// own action): leaving the field ends the edit; a printable key is stored.
bool TakeCharacter(EditState& state, const Text& key) {
  int length = FieldLength(state);
  if (state.position >= length) return FinishWith(state, key);
  if (state.position < 0) return FinishWith(state, key);
  if (!IsPrintable(key)) return false;
  if (state.insertMode) {
    if (!IsBlankAt(state, length - 1)) return false;  // full: the key is ignored
    InsertAt(state, state.position, key[0]);
  } else {
    SetAt(state, state.position, key[0], true);
  }
  ++state.position;
  if (state.position == length) return FinishWith(state, keyEnter);
  return false;
}

// Acts on one key; true when the key ends the edit.
//
// Past the field (position = length, after End on a field whose last
// character is not blank) not every key ends the edit: a printable key (not
// stored), Right, Ins and Ctrl-T end it with that key, and Ctrl-Right ends
// it one position further on, as Enter, Esc and the other control and
// extended keys end it anywhere. Home, Left, End, Backspace (which deletes
// the field's last character), Del (which finds nothing to delete),
// Ctrl-Left and Ctrl-Backspace act as they do inside the field, and the
// edit goes on.
bool ActOnKey(EditState& state, const Text& key) {
  if (key == keyEsc || key == keyEnter) return FinishWith(state, key);
  if (key == keyBackspace) {
    if (state.position <= 0) return FinishWith(state, key);
    DeleteAt(state, state.position - 1);
    --state.position;
    return false;
  }
  if (key == keyDel) {
    DeleteUnderCursor(state);
    return false;
  }
  if (key == keyEnd) {
    MoveToEnd(state);
    return false;
  }
  if (key == keyCtrlLeft) {
    MoveWordLeft(state);
    return false;
  }
  if (key == keyCtrlRight) return MoveWordRight(state, key);
  if (key == keyCtrlT) return DeleteWordRight(state, key);
  if (key == keyCtrlBackspace) {
    DeleteWordLeft(state);
    return false;
  }
  if (key == keyHome) {
    state.position = 0;
  } else if (key == keyIns) {
    state.insertMode = !state.insertMode;
  } else if (key == keyRight) {
    ++state.position;
  } else if (key == keyLeft) {
    --state.position;
  } else if (CharCode(key) < 27) {
    return FinishWith(state, key);  // Tab, control characters, other extended keys
  }
  return TakeCharacter(state, key);
}

// A cursor one past a field that ends in column 80 stays on column 80.
int CursorColumnFor(int column, int position) {
  int at = column + position;
  return at > lastScreenColumn ? lastScreenColumn : at;
}

void DrawField(int row, int column, const Text& shown) {
  ShowCursor(false);
  MoveCursor(row, column);
  PrintText(shown);
}

void RunEdit(int& row, int& column, int& position, Text& text, Text& key, bool secret) {
  const int callRow = CursorRow();
  const int callColumn = CursorColumn();
  const int length = static_cast<int>(text.size());
  if (position < 0) position = 0;
  if (position >= length) position = length - 1;
  if (row == 0) row = callRow;
  if (column == 0) column = callColumn;
  if (length == 0 || column + length > 81) return;

  EditState state;
  state.field = LineField{text, secret ? MaskOf(text) : text, secret};
  state.position = position;
  const int startLine = PeekByte(biosDataSegment, cursorStartOffset) & 15;
  const int endLine = PeekByte(biosDataSegment, cursorEndOffset);

  DrawField(row, column, Blanks(length));
  for (;;) {
    DrawField(row, column, state.field.shown);
    MoveCursor(row, CursorColumnFor(column, state.position));
    // A start line below 2 would go negative in insert mode: the shape
    // call ignores it, so the cursor keeps its normal shape then.
    SetCursorShape(state.insertMode ? startLine - 2 : startLine, endLine);
    ShowCursor(true);
    Text pressed = ReadKey();
    if (ActOnKey(state, pressed)) break;
  }

  SetCursorShape(startLine, endLine);
  MoveCursor(row, column);
  ShowCursor(true);
  PrintText(state.field.shown);
  MoveCursor(callRow, callColumn);
  ShowCursor(false);
  text = state.field.text;
  position = state.position;
  key = state.endKey;
}

}  // namespace

Text InsertText(const Text& text, const Text& piece, int p) {
  if (p < 0) p = 0;
  if (p > static_cast<int>(text.size())) p = static_cast<int>(text.size());
  return text.substr(0, p) + piece + text.substr(p);
}

Text DeleteChar(const Text& text, int n) {
  if (n < 1 || n > static_cast<int>(text.size())) return text;
  return text.substr(0, n - 1) + text.substr(n);
}

void EditLine(int& row, int& column, int& position, Text& text, Text& key) {
  RunEdit(row, column, position, text, key, false);
}

void EditSecretLine(int& row, int& column, int& position, Text& text, Text& key) {
  RunEdit(row, column, position, text, key, true);
}
