#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

// The per-user store of typed values under keys. Only HKEY_CURRENT_USER exists here; key
// paths given to the store are relative to it ("software\corvanta\Lumenmere"), their parts
// separated by backslashes, and keys as well as value names are compared without regard to
// (ASCII) case.
namespace platform {

// Value types, with the numbers they carry in registry export files ("hex(2):" and so on).
enum : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_DWORD_BIG_ENDIAN = 5,
  REG_LINK = 6,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

// A typed value. REG_SZ and REG_EXPAND_SZ hold their text as UTF-8 without a terminating
// NUL (it may still contain NULs of its own); every other type holds its bytes exactly as
// stored, so that values nobody here understands are written back unchanged.
struct RegValue {
  uint32_t Type = REG_NONE;
  std::vector<uint8_t> Data;

  static RegValue Dword(uint32_t value);
  static RegValue Text(std::string_view text, uint32_t type = REG_SZ);
  static RegValue Bytes(uint32_t type, std::vector<uint8_t> data);
  std::string AsText() const { return std::string(Data.begin(), Data.end()); }
  bool operator==(const RegValue&) const = default;
};

// The store's errors carry the exact user-visible message.
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

// The store's file cannot be read or parsed. Line is 0 when the fault is not on one line.
class ERegistryFileError : public ERegistryException {
 public:
  ERegistryFileError(const std::string& message, std::string path, int line)
      : ERegistryException(message), FilePath(std::move(path)), FileLine(line) {}
  const std::string& Path() const { return FilePath; }
  int Line() const { return FileLine; }

 private:
  std::string FilePath;
  int FileLine;
};

// The store itself: plain calls whose failures are results, as with the operating system's
// own registry. A store kept in a file raises ERegistryFileError when that file is broken.
class Registry {
 public:
  virtual ~Registry() = default;
  virtual bool KeyExists(std::string_view keyPath) = 0;
  // Creates the key and its missing parents; true when the key exists afterwards.
  virtual bool CreateKey(std::string_view keyPath) = 0;
  // Nothing when the key or the value does not exist.
  virtual std::optional<RegValue> QueryValue(std::string_view keyPath, std::string_view name) = 0;
  // Replaces or adds the value of an existing key; false when the key is missing or the
  // value could not be stored.
  virtual bool SetValue(std::string_view keyPath, std::string_view name, const RegValue& value) = 0;
  // A store whose backing cannot be read or parsed is renamed out of the way (never deleted
  // or overwritten), so that the next write starts a fresh one. Returns its new name; nothing
  // when the store was readable. Raises ERegistryException when it cannot be moved.
  virtual std::optional<std::string> SetAsideDamaged() { return std::nullopt; }
};

// The keys and values of a store in memory: a tree under root keys such as
// "HKEY_CURRENT_USER", in the order they were first made. Paths given here are full paths
// that begin with the root key's name.
class RegistryTree {
 public:
  RegistryTree();
  ~RegistryTree();
  RegistryTree(const RegistryTree& other);
  RegistryTree& operator=(const RegistryTree& other);
  RegistryTree(RegistryTree&&) noexcept;
  RegistryTree& operator=(RegistryTree&&) noexcept;

  bool HasKey(std::string_view fullPath) const;
  // False when the path is malformed (unknown root key, empty part).
  bool CreateKey(std::string_view fullPath);
  void DeleteKey(std::string_view fullPath);
  const RegValue* FindValue(std::string_view fullPath, std::string_view name) const;
  // False when the key does not exist. An existing value keeps its place and its name's spelling.
  bool SetValue(std::string_view fullPath, std::string_view name, const RegValue& value);
  void DeleteValue(std::string_view fullPath, std::string_view name);
  // Value names of a key in stored order (empty for a missing key).
  std::vector<std::string> ValueNames(std::string_view fullPath) const;
  // Full paths of every key, parents before children, in stored order.
  std::vector<std::string> KeyPaths() const;

  // Reads the text of a registry export file (UTF-8, UTF-16 with a byte-order mark, or the
  // older single-byte files); raises ERegistryFileError naming filePath and the line.
  static RegistryTree Parse(std::string_view bytes, const std::string& filePath);
  // The file text: "Windows Registry Editor Version 5.00", UTF-8, LF line ends.
  std::string ToText() const;

  bool operator==(const RegistryTree& other) const;

  // Far beyond any real store; they keep every walk of the tree and the written file bounded.
  static constexpr size_t MaxKeyDepth = 512;
  static constexpr size_t MaxKeyPathLength = 8192;

  struct Node;  // defined with the tree's code

 private:
  std::unique_ptr<Node> Top;  // holds the root keys as children
};

// Prefixes a store key path with "HKEY_CURRENT_USER\".
std::string CurrentUserPath(std::string_view keyPath);

// The store kept in one file in the text format of registry export files. Every change is
// one locked read-modify-write of the whole file, made atomic through a temporary file in
// the same folder (flushed, then renamed over the old one, then the folder flushed), so a
// crash leaves the old file or the new one and two processes saving at once both land.
class FileRegistry final : public Registry {
 public:
  explicit FileRegistry(std::string path);
  ~FileRegistry() override;

  const std::string& Path() const { return FilePath; }

  bool KeyExists(std::string_view keyPath) override;
  bool CreateKey(std::string_view keyPath) override;
  std::optional<RegValue> QueryValue(std::string_view keyPath, std::string_view name) override;
  bool SetValue(std::string_view keyPath, std::string_view name, const RegValue& value) override;
  // Renames a damaged file to "<name>.damaged", or "<name>.damaged.1" and so on when that is
  // taken.
  std::optional<std::string> SetAsideDamaged() override;

  // Points in a write where tests can inject a failure (by throwing std::system_error, which
  // fails the call like a real I/O error) or a crash (by ending the process).
  enum class WriteStep { Locked, TempPartlyWritten, TempSynced, Renamed };
  void SetFaultHook(std::function<void(WriteStep)> hook) { FaultHook = std::move(hook); }

 private:
  const RegistryTree& Current();
  template <typename Change>
  bool Modify(Change change);

  std::string FilePath;
  std::function<void(WriteStep)> FaultHook;
  struct Cache;
  std::unique_ptr<Cache> Cached;
};

// What a call on the in-memory store was, for tests that check order and inject failures.
struct RegistryCall {
  enum Kind { KeyExists, CreateKey, QueryValue, SetValue } Op;
  std::string KeyPath;
  std::string Name;
  RegValue Value;
};

// The in-memory twin of the file store: no files, a journal of every call, and a fault
// predicate that makes chosen calls fail (false from CreateKey and SetValue, nothing found
// by KeyExists and QueryValue).
class MemoryRegistry final : public Registry {
 public:
  MemoryRegistry() = default;
  explicit MemoryRegistry(RegistryTree tree) : Tree(std::move(tree)) {}
  // A store holding what a registry export text describes.
  static std::unique_ptr<MemoryRegistry> FromText(std::string_view text);

  bool KeyExists(std::string_view keyPath) override;
  bool CreateKey(std::string_view keyPath) override;
  std::optional<RegValue> QueryValue(std::string_view keyPath, std::string_view name) override;
  bool SetValue(std::string_view keyPath, std::string_view name, const RegValue& value) override;

  RegistryTree& Data() { return Tree; }
  const std::vector<RegistryCall>& Journal() const { return Calls; }
  void ClearJournal() { Calls.clear(); }
  void SetFault(std::function<bool(const RegistryCall&)> fails) { Fails = std::move(fails); }

 private:
  bool Record(RegistryCall call);

  RegistryTree Tree;
  std::vector<RegistryCall> Calls;
  std::function<bool(const RegistryCall&)> Fails;
};

// Typed access to one open key with the program's error messages: wrong types raise
// "Invalid data type for '%s'", unreadable or oversize data "Failed to get data for '%s'",
// failed writes "Failed to set data for '%s'" and a key that cannot be made
// "Failed to create key %s".
class RegistryKey {
 public:
  explicit RegistryKey(Registry& registry);
  ~RegistryKey() { CloseKey(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  enum class TMissing { Fail, Create };
  // Makes the key current; false when it is missing (and not to be created) or cannot be made.
  bool OpenKey(std::string_view keyPath, TMissing missing);
  // Makes the key and its parents without opening it; raises when that fails.
  void CreateKey(std::string_view keyPath);
  void CloseKey();
  bool IsOpen() const { return Open; }
  const std::string& CurrentPath() const { return Path; }

  bool ValueExists(std::string_view name);
  // A REG_DWORD of 4 bytes (a shorter one reads zero-extended). Any other type is invalid;
  // a REG_DWORD with more than 4 bytes or a REG_QWORD does not fit the 32-bit read.
  int32_t ReadInteger(std::string_view name);
  bool ReadBool(std::string_view name);  // an integer other than 0
  // REG_SZ or REG_EXPAND_SZ (not expanded), cut at the first NUL; a missing value, or no
  // open key, reads as the empty text.
  std::string ReadString(std::string_view name);

  void WriteInteger(std::string_view name, int32_t value);
  void WriteBool(std::string_view name, bool value);  // as 1 or 0
  void WriteString(std::string_view name, std::string_view value);

 private:
  void Write(std::string_view name, const RegValue& value);

  Registry& Store;
  std::string Path;
  bool Open = false;
};

// Linux: where the current user's store lives: $XDG_CONFIG_HOME/lumenmere/user.reg when that
// variable holds an absolute path, otherwise ~/.config/lumenmere/user.reg.
std::string DefaultRegistryPath();

// The platform's own store of the current user: on Linux the file store at
// DefaultRegistryPath(), on Windows the system's registry (platform/win32/Win32Registry.h).
std::unique_ptr<Registry> MakeUserRegistry();

// The current user's store that the program uses: the platform's own store unless another
// one has been installed.
Registry& CurrentUserRegistry();
// Installs a store (tests install a MemoryRegistry); null goes back to the platform's own.
// Returns the store installed before, if one was made.
std::unique_ptr<Registry> InstallRegistry(std::unique_ptr<Registry> registry);

}  // namespace platform
