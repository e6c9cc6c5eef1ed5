// The command table: codes and their rows in search order. A command text matches the first
// entry whose code stands at its start; the entry that ran moves to the front, so codes a game
// sends often are found first. Portable: no platform headers.
#pragma once

#include <list>

template <class Row>
struct CommandEntry {
  const wchar_t* code;  // upper case
  Row row;              // what the code runs
};

template <class Row>
class CCommandTable {
 public:
  using Entries = std::list<CommandEntry<Row>>;
  using Position = typename Entries::iterator;

  void Add(const wchar_t* code, const Row& row) { entries_.push_back({code, row}); }

  // The first entry whose code is a prefix of upper, or End().
  Position Match(const wchar_t* upper) {
    for (Position it = entries_.begin(); it != entries_.end(); ++it)
      if (StartsWith(upper, it->code)) return it;
    return entries_.end();
  }
  Position End() { return entries_.end(); }
  // List positions stay valid across moves, so a handler may dispatch again before its own move.
  void MoveToFront(Position it) { entries_.splice(entries_.begin(), entries_, it); }

  const Entries& Items() const { return entries_; }

 private:
  static bool StartsWith(const wchar_t* text, const wchar_t* code) {
    while (*code)
      if (*text++ != *code++) return false;
    return true;
  }

  Entries entries_;
};
