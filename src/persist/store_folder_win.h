// The stores' files and places on Windows: whole-file reads, crash-safe replacement
// (WriteFileAtomically), and what the system's errors mean for trying again.
#pragma once

#include "persist/store_folder.h"

class CGameIdentity;

class CWinStoreFolder : public IStoreFolder {
 public:
  StoreIo Read(const char* path, size_t maxBytes, std::vector<unsigned char>* out) override;
  StoreIo Write(const char* path, const unsigned char* bytes, size_t size, bool keepExisting = false) override;
  StoreIo Remove(const char* path) override;
  StoreIo Move(const char* from, const char* to) override;
  StoreIo Stamp(const char* path, FileStamp* out) override;
};

// What a system error on a file means for trying again. Access is denied also while another program
// deletes or holds the file; only a read-only file (or a folder in the way) makes it final.
StoreIo StoreIoOfError(unsigned long error, const wchar_t* widePath);

// The data folder of the identity (GetDataFolder), the current folder and the scope names.
class CWinStorePlaces : public IStorePlaces {
 public:
  explicit CWinStorePlaces(const CGameIdentity& identity) : identity_(identity) {}
  CSmallStr DataFolder() override;
  CSmallStr CurrentFolder() override;
  CSmallStr ScopeName(int scope) override;

 private:
  const CGameIdentity& identity_;
};
