// The Java-style (JRI) environment and peer the plug-in uses for fscommands, and the strings
// that cross that interface. One environment per process, built on first use.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pluginhost/notify_message.h"
#include "pluginhost/npapi.h"
#include "base/smallstr.h"

// 20 bytes the plug-in treats as the peer object.
struct JriPeer {
  const uint32_t* zero;  // points to a static 32-bit zero
  uint32_t tag1;         // 0x1234
  uint32_t word2;        // 0
  JriPeer* self;
  uint32_t tag2;  // 0x2345
};

// A method the peer offers to the plug-in.
class CJRICommand {
 public:
  explicit CJRICommand(JriPeer* peer) : peer_(peer) {}
  virtual int32_t GetId() const = 0;                    // 0
  virtual const char* GetSignature() const = 0;         // 1
  virtual const char* GetName() const = 0;              // 2
  virtual intptr_t Invoke(void* const* arguments) = 0;  // 3: arguments = the first variable argument word
  virtual ~CJRICommand() = default;                     // 4

 protected:
  JriPeer* peer_;
};

class CGetPeer : public CJRICommand {
 public:
  using CJRICommand::CJRICommand;
  int32_t GetId() const override { return 2; }
  const char* GetSignature() const override { return JRI_GETPEER_SIG; }
  const char* GetName() const override { return JRI_GETPEER_NAME; }
  intptr_t Invoke(void* const* arguments) override;  // the address of the peer's third word
};

class CFSCommand : public CJRICommand {
 public:
  using CJRICommand::CJRICommand;
  int32_t GetId() const override { return 3; }
  const char* GetSignature() const override { return JRI_FSCOMMAND_SIG; }
  const char* GetName() const override { return JRI_FSCOMMAND_NAME; }
  // (unused, command, argument) as JriStrings: queues the command and frees all three.
  intptr_t Invoke(void* const* arguments) override;
};

// A movie command waiting for the main loop.
class CFSCommandMessage : public CNotifyMessage {
 public:
  CFSCommandMessage(const CSmallStrW& command, const CSmallStrW& argument) : command_(command), argument_(argument) {}
  void Execute(CFlashHolder* holder) override;
  const CSmallStrW& Command() const { return command_; }
  const CSmallStrW& Argument() const { return argument_; }

 private:
  CSmallStrW command_;
  CSmallStrW argument_;
};

class JriEnvironment {
 public:
  JriEnvironment();
  ~JriEnvironment();
  JriEnvironment(const JriEnvironment&) = delete;
  JriEnvironment& operator=(const JriEnvironment&) = delete;

  // What getJavaEnv hands out: the address of a word pointing to the function table.
  JriEnv* Handle() { return &tableWord_; }
  JriPeer* Peer() { return &peer_; }
  void* const* Table() const { return table_; }

  // Id of the first method with this name and signature; otherwise the next unmatched id
  // (-2, -3, ...).
  int32_t GetMethodID(const char* name, const char* signature);
  CJRICommand* Method(int32_t id) const;

 private:
  void* table_[kJriTableSize];
  JriEnv tableWord_;
  JriPeer peer_;
  std::vector<std::unique_ptr<CJRICommand>> methods_;
  int32_t nextUnmatched_ = -2;
};

JriEnvironment& TheJriEnvironment();

// JriStrings: text allocated with new[], NUL-terminated.
// A copy of length bytes (up to the terminating zero when length is negative), zero-terminated.
JriString* NewJriString(const char* bytes, int32_t length = -1);
void FreeJriString(JriString* s);
