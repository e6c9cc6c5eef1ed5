// The limits of the script engine. Start scripts, add-ons, data documents and command texts come
// from the game maker or the movie and are not trusted: each limit keeps the stack, the memory or
// the time that one of them can take within what the 32-bit player can give. Reaching a limit is a
// clean failure: the statement (or expression) fails; while loading, the document fails, and for
// the start script that is the start-up failure message. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace script_limits {

// Elements nested deeper than this in any tree the engine holds: a file as read, the script with
// its includes expanded, the script after an element statement. Every tree walk is recursive, at
// about 100 bytes of the 32-bit player's stack per level.
constexpr int kMaxTreeDepth = 1000;

// Levels held on the stack at once while statements run, counted together: function calls, if and
// set bodies, fscommand statements (the command processor may come back into the engine), and
// parentheses, call arguments and selection steps inside expressions. A level takes up to about
// 500 bytes of stack (more through the command processor), so the engine stays within a few
// hundred KB of the player's 1 MB main-thread stack even with a tree walk on top.
constexpr int kMaxNesting = 256;

// Function calls nested deeper than this fail: a function that calls itself stops here.
constexpr int kMaxCallDepth = 128;

// Characters of one text value: an expression's result or literal, a define's replaced attribute,
// the text of a set statement. Joining two such texts stays far inside the 32-bit address space.
constexpr int32_t kMaxTextLength = 8 * 1024 * 1024;

// Bytes of one XML file; a larger one fails to load.
constexpr size_t kMaxDocumentBytes = 16 * 1024 * 1024;

// Nodes (elements and attributes) of one XML file. On the player a node takes 150 to 300 bytes of
// memory, 30 to 70 times what it may take in the file; a file with more fails to load.
constexpr int32_t kMaxDocumentNodes = 500000;
// Nodes of the start script with its includes expanded and its add-ons appended.
constexpr int32_t kMaxScriptNodes = 500000;
// Nodes of all data documents read by element statements: they stay cached for the engine's life.
constexpr int32_t kMaxCachedNodes = 500000;

// Per work unit: loading and preparing the start script and the add-ons; each top-level statement
// of the start script as it runs at start-up (the add-ons' statements too), so that one which
// spends its work fails alone and the next one runs; or one call from the player afterwards (a
// host command, a timer).
//
// Steps: each statement visited and function call, each element visited by a define or a
// selection, each node copied, and each 64 characters of expression, file or replaced text read,
// text copied by joining, or serialized text written. A step takes up to about a microsecond on
// the player, so a unit ends within a second whatever it does, also when the script calls itself
// without end. A start script of 1,000 statements with 20 defines takes about 80,000.
constexpr int64_t kMaxSteps = 1000000;
constexpr int kCharactersPerStep = 64;
// The statements of the start script together take at most this many units' worth of steps (about
// ten seconds on the player at worst); past that the remaining statements fail. A script at the
// node limit made of ordinary statements (a few steps each) takes a small part of it, so only a
// script with several runaway statements reaches it.
constexpr int kStartupRunUnits = 10;
// Steps of a statement that hands work to the player (load, ref, movie, fscommand, timers), which
// may cost it far more than a statement costs the engine: at most 10,000 of them per unit.
constexpr int64_t kPlayerCallSteps = 100;
// Nodes copied: the bodies of functions and ifs (run on copies), element statements, selections.
// Copies held by nested bodies live at the same time.
constexpr int32_t kMaxNewNodes = 500000;
// Nodes that element statements of the start script put into the script itself, where they stay
// for the engine's life: as many as one unit may copy, however many statements do it.
constexpr int32_t kMaxScriptGrowth = kMaxNewNodes;
// Includes expanded per start-up: each reads and parses a file.
constexpr int32_t kMaxIncludes = 1000;

}  // namespace script_limits
