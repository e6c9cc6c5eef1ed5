// CFileCommands: the folders for the files the movie writes (SEF), and the game's folder.
#pragma once

#include "commands/command_roles.h"

class CFileLoader;

class CFileCommands : public IFileCommands {
 public:
  // loader: whose game folder is the executable's folder; it must outlive this.
  explicit CFileCommands(const CFileLoader& loader) : loader_(loader) {}

  HRESULT CreateFolders(const char* path, int isFileName) override;
  HRESULT GetExecutableFolder(CSmallStr* out) override;

 private:
  const CFileLoader& loader_;
};
