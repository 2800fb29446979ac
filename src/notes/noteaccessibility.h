#pragma once

class NoteEditor;

// What a screen reader reads of the note editor: the text as the note has it, a long line in
// one piece. Qt's own interface for a plain-text editor counts the document's block breaks,
// so each break between the pieces of a long line would be read as a line break and every
// offset after it would be off by one more.
namespace NoteAccessibility {

// Registers the interface with Qt, and puts what Qt reports of edits and caret moves in a
// note editor in the note's terms; safe to call more than once. An update handler installed
// before it receives the reports so changed.
void install();

// Follows editor's note from edit to edit, for the reports of its edits. Called once the
// editor shows its note's document.
void follow(NoteEditor *editor);

} // namespace NoteAccessibility
