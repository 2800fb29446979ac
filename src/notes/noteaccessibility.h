#pragma once

// What a screen reader reads of the note editor: the text as the note has it, a long line in
// one piece. Qt's own interface for a plain-text editor counts the document's block breaks,
// so each break between the pieces of a long line would be read as a line break and every
// offset after it would be off by one more.
namespace NoteAccessibility {

// Registers the interface with Qt; safe to call more than once.
void install();

} // namespace NoteAccessibility
